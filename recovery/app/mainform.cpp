#include "recovery/app/mainform.h"
#include "recovery/app/MethodLog.h"

#include "platform/base/FormatText.h"
#include "platform/base/OsVersion.h"
#include "platform/base/ProgramPaths.h"
#include "recovery/app/PreviewImage.h"
#include "recovery/app/WorkCleanup.h"
#include "recovery/app/WorkFolder.h"
#include "recovery/app/newlistview.h"
#include "recovery/app/screen1.h"
#include "recovery/app/screen2.h"
#include "recovery/app/version.h"
#include "recovery/app/viewer.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/StatusDialogModel.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/UniqueFoundName.h"
#include "recovery/engine/helpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <exception>

#include <sys/stat.h>
#include <unistd.h>

using platform::PromptButtons;

namespace {

const char* const kScanCompletedText = SourceText(
    "Scan completed.\n\n$productnameshort$ has finished scanning the media, however no files "
    "were found.\n\n (some digital devices overwrite deleted files with zeros (0). If this "
    "occurs then files cannot be recovered. Please consult the user guide for known "
    "incompatibilities. There is no work around for this. If your digital device does this it "
    "is a good idea to delete files or format cards in a reader rather than the device)");

QString translated(const char* source) {
    return TranslateText(QString::fromUtf8(source));
}

// Values of /proc/meminfo in KB; 0 for a missing key.
std::uint64_t memInfoKb(const QByteArray& info, const char* key) {
    for (const QByteArray& line : info.split('\n')) {
        if (!line.startsWith(key) || line.size() <= qsizetype(std::strlen(key)) ||
            line.at(qsizetype(std::strlen(key))) != ':')
            continue;
        const QList<QByteArray> parts = line.simplified().split(' ');
        return parts.size() >= 2 ? parts.at(1).toULongLong() : 0;
    }
    return 0;
}

// The process's mapped address space in KB (VmSize).
std::uint64_t mappedKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    return memInfoKb(status.readAll(), "VmSize");
}

QToolButton* toolButton(QToolBar* bar, const char* name, const char* caption,
                        QStyle::StandardPixmap glyph) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(QString::fromLatin1(caption));
    button->setIcon(bar->style()->standardIcon(glyph));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    button->setMinimumWidth(72);
    bar->addWidget(button);
    return button;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), scanHost_(*this) {
    setObjectName("MainForm");
    setWindowTitle("Tembrix");
    FormCreate();
}

TMainForm::~TMainForm() {
    MethodLog log("FormDestroy");
    // The list view reads the found files; it goes before them.
    if (model_ != nullptr)
        model_->setItemCount(0);
    PreviewFile = nullptr;
    if (Thumbnails)
        Thumbnails->Clear();
    FoundNames.Clear();
    FoundFiles.clear();
}

// Start-up.

void TMainForm::FormCreate() {
    LogSystemInfo();

    model_ = new TFoundFilesModel(*this, this);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, central);
    Splitter1->setObjectName("Splitter1");
    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName("Panel1");
    Panel1->setAutoFillBackground(true);
    QPalette black = Panel1->palette();
    black.setColor(QPalette::Window, Qt::black);
    Panel1->setPalette(black);
    Panel1->setMinimumWidth(160);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    Image2 = new TPreviewImage(Panel1);
    Image2->setObjectName("Image2");
    panelLayout->addWidget(Image2);
    createPreview();

    ListView1 = new QListView(Splitter1);
    ListView1->setObjectName("ListView1");
    ListView1->setModel(model_);
    ListView1->setItemDelegate(new TThumbnailDelegate(*this, ListView1));
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setUniformItemSizes(true);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListView1->installEventFilter(this);
    connect(ListView1, &QListView::clicked, this, [this] { ListView1Click(); });
    connect(ListView1, &QListView::doubleClicked, this, [this] { ListView1DblClick(); });
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!operationRunning("ListView1ContextPopup"))
            ElPopupMenu1->popup(ListView1->viewport()->mapToGlobal(at));
    });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
        DebugLog(QStringLiteral("TMainForm.Splitter1Moved"));
        Panel1->update();
    });
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({320, 700});
    layout->addWidget(Splitter1);
    setCentralWidget(central);

    createMenus();
    createToolbar();
    createStatusBar();
    MenuViewListClick();
    resize(1024, 700);

    try {
        WorkBase = WorkFolderBasePath();
        TempPath = DefaultWorkFolder();
        DebugLog(QStringLiteral("temp path is: ") + TempPath);
        DeleteOldTempFolders(QLatin1String(kWorkFolderStem));

        DeviceList = std::make_unique<TDeviceList>();
        Thumbnails = std::make_unique<TThumbnailList>();
        FileSigDataBase = std::make_unique<TFileSigDataBase>();
        FileSigDataBase->fileName =
            QString::fromStdString(platform::programFolder()) + QStringLiteral("filsigdm.dat");
        FileSigDataBase->reload();
        FileSigDataBase->buildIndex();

        Busy = false;
        PreviewFile = nullptr;
        maxFileSize = 0;
    } catch (const std::exception& e) {
        ShowPromptDialog(
            FormatText(
                translated(SourceText("An exception has occured while starting application:\n %s")),
                {fmtStr(QString::fromLocal8Bit(e.what()))}),
            TMsgDlgType::Error, PromptButtons::Ok);
    }
    if (!DeviceList)
        DeviceList = std::make_unique<TDeviceList>();
    updateStatusBar();
}

void TMainForm::createMenus() {
    auto action = [this](QMenu* menu, const char* name, const char* caption, QKeySequence key,
                         void (TMainForm::*handler)()) {
        QAction* a = menu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        return a;
    };
    QMenuBar* bar = menuBar();
    bar->setObjectName("ElMainMenu1");
    QMenu* file = bar->addMenu(QString::fromLatin1(SourceText("&File")));
    file->setObjectName("MenuFile");
    action(file, "MenuRescan", SourceText("&Rescan..."), QKeySequence(Qt::CTRL | Qt::Key_R),
           &TMainForm::MenuRescanClick);
    action(file, "MenuSave", SourceText("&Save..."), QKeySequence(Qt::CTRL | Qt::Key_S),
           &TMainForm::MenuSaveClick);
    action(file, "MenuProperties", SourceText("&Properties..."), QKeySequence(Qt::CTRL | Qt::Key_P),
           &TMainForm::MenuPropertiesClick);
    action(file, "MenuOpen", SourceText("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O),
           &TMainForm::MenuOpenClick);
    file->addSeparator();
    action(file, "MenuExit", SourceText("E&xit"), QKeySequence(), &TMainForm::MenuExitClick);

    QMenu* edit = bar->addMenu(QString::fromLatin1(SourceText("&Edit")));
    edit->setObjectName("MenuEdit");
    action(edit, "MenuSelectAll", SourceText("Select all"), QKeySequence(Qt::CTRL | Qt::Key_A),
           &TMainForm::MenuSelectAllClick);
    action(edit, "MenuInvertselection", SourceText("&Invert selection"),
           QKeySequence(Qt::CTRL | Qt::Key_I), &TMainForm::MenuInvertselectionClick);

    QMenu* view = bar->addMenu(QString::fromLatin1(SourceText("&View")));
    view->setObjectName("MenuView");
    MenuViewList = action(view, "MenuViewList", SourceText("L&ist"), QKeySequence(),
                          &TMainForm::MenuViewListClick);
    MenuViewThumbnails = action(view, "MenuViewThumbnails", SourceText("&Thumbnails"),
                                QKeySequence(), &TMainForm::MenuViewThumbnailsClick);
    MenuViewList->setCheckable(true);
    MenuViewThumbnails->setCheckable(true);

    QMenu* help = bar->addMenu(QString::fromLatin1(SourceText("&Help")));
    help->setObjectName("MenuHelp");
    action(help, "MenuAbout", SourceText("&About..."), QKeySequence(), &TMainForm::MenuAboutClick);
    action(help, "MenuHelpContents", SourceText("&Help contents"), QKeySequence(Qt::Key_F1),
           &TMainForm::MenuHelpContentsClick);
    action(help, "MenuWebSite", SourceText("$productnameshort$ web site"), QKeySequence(),
           &TMainForm::MenuWebSiteClick);

    // The pop-up menu of the list; its shortcuts are those of the main menu, shown only (they
    // act only while the menu itself has the focus).
    ElPopupMenu1 = new QMenu(this);
    ElPopupMenu1->setObjectName("ElPopupMenu1");
    auto popup = [&](const char* name, const char* caption, QKeySequence key,
                     void (TMainForm::*handler)()) {
        QAction* a = action(ElPopupMenu1, name, caption, key, handler);
        a->setShortcutContext(Qt::WidgetShortcut);
    };
    popup("PopupSave", SourceText("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
          &TMainForm::PopupSaveClick);
    popup("PopupProperties", SourceText("Properties..."), QKeySequence(Qt::CTRL | Qt::Key_P),
          &TMainForm::PopupPropertiesClick);
    popup("PopupOpen", SourceText("&Open"), QKeySequence(Qt::CTRL | Qt::Key_O),
          &TMainForm::PopupOpenClick);
}

void TMainForm::createToolbar() {
    auto* bar = new QToolBar(this);
    bar->setObjectName("Toolbar1");
    bar->setMovable(false);
    bar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, bar);
    auto connectButton = [this](QToolButton* button, void (TMainForm::*handler)()) {
        connect(button, &QToolButton::clicked, this, [this, handler] { (this->*handler)(); });
    };
    connectButton(
        toolButton(bar, "ButtonOpenDrive", SourceText("Rescan"), QStyle::SP_BrowserReload),
        &TMainForm::ButtonOpenDriveClick);
    connectButton(
        toolButton(bar, "ButtonPreview", SourceText("Preview"), QStyle::SP_FileDialogContentsView),
        &TMainForm::ButtonPreviewClick);
    connectButton(toolButton(bar, "ButtonProperties", SourceText("Properties"),
                             QStyle::SP_FileDialogInfoView),
                  &TMainForm::ButtonPropertiesClick);
    connectButton(toolButton(bar, "SpeedButtonOpen", SourceText("Open"), QStyle::SP_DirOpenIcon),
                  &TMainForm::SpeedButtonOpenClick);
    connectButton(
        toolButton(bar, "ButtonSelectAll", SourceText("Select all"), QStyle::SP_DialogYesButton),
        &TMainForm::ButtonSelectAllClick);
    connectButton(toolButton(bar, "ButtonSaveTo", SourceText("Save"), QStyle::SP_DialogSaveButton),
                  &TMainForm::ButtonSaveToClick);
    // Help sits directly right of Save.
    connectButton(toolButton(bar, "ButtonHelp", SourceText("Help"), QStyle::SP_DialogHelpButton),
                  &TMainForm::ButtonHelpClick);
}

void TMainForm::createStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(false);
    const int widths[3] = {300, 200, 150};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(panel);
        statusPanels_[static_cast<std::size_t>(i)] = panel;
    }
}

void TMainForm::LogSystemInfo() {
    const QLocale locale = QLocale::system();
    const QDateTime now = QDateTime::currentDateTime();
    DebugLog(QString(69, '-'));
    DebugLog(QStringLiteral("application started (%1 %2), OEM product: %3")
                 .arg(locale.toString(now.date(), QLocale::ShortFormat),
                      locale.toString(now.time(), QLocale::LongFormat), windowTitle()));
    DebugLog(QStringLiteral("File version %1").arg(VersionFull));

    const platform::OsVersionInfo& os = platform::osVersion();
    static const char* const kModes[] = {"Win32s on Windows 3.1", "Win32", "Windows NT"};
    if (os.platformId < std::size(kModes))
        DebugLog(QStringLiteral("Windows mode: %1").arg(QLatin1String(kModes[os.platformId])));
    DebugLog(QStringLiteral("Windows version: %1.%2 (Build %3)")
                 .arg(os.majorVersion)
                 .arg(os.minorVersion)
                 .arg(os.buildNumber & 0xFFFFu));

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        DebugLog(QStringLiteral("Screen resolution: %1 x %2")
                     .arg(screen->size().width())
                     .arg(screen->size().height()));

    // The memory figures of the system, in KB: physical memory, the commit limit (memory and
    // swap) and the address space of a 64-bit process (47 bits) against what is mapped.
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    const QByteArray info = meminfo.open(QIODevice::ReadOnly) ? meminfo.readAll() : QByteArray();
    const std::uint64_t totalPhys = memInfoKb(info, "MemTotal");
    const std::uint64_t availPhys = memInfoKb(info, "MemAvailable");
    const std::uint64_t totalSwap = memInfoKb(info, "SwapTotal");
    const std::uint64_t freeSwap = memInfoKb(info, "SwapFree");
    const std::uint64_t load =
        totalPhys > 0 && availPhys <= totalPhys ? (totalPhys - availPhys) * 100 / totalPhys : 0;
    const std::uint64_t totalVirtual = (std::uint64_t{1} << 47) / 1024;
    const std::uint64_t mapped = mappedKb();
    DebugLog(FormatText(
        QStringLiteral("Memory (KB):   MemoryLoad: %d (range 0-100), TotalPhys: %d, AvailPhys: %d, "
                       "TotalPageFile: %d, AvailPageFile: %d, TotalVirtual: %d, AvailVirtual: %d"),
        {fmtUInt(load), fmtUInt(totalPhys), fmtUInt(availPhys), fmtUInt(totalPhys + totalSwap),
         fmtUInt(availPhys + freeSwap), fmtUInt(totalVirtual),
         fmtUInt(mapped < totalVirtual ? totalVirtual - mapped : 0)}));
    DebugLog(QStringLiteral("\r\nRunning processes: \r\n%1").arg(ListProcesses()));
    DebugLog(QStringLiteral("\r\nRunning applications: \r\n%1\r\n").arg(ListVisibleWindows()));
}

void TMainForm::DeleteOldTempFolders(const QString& stem) {
    DebugLog(QStringLiteral("delete old temp files"));
    // Only this user's own work folders, directly in the private base, are offered.
    const QString base = WorkFolderBase();
    if (base.isEmpty())
        return;
    for (const QString& folder : OldWorkFolders(base, stem)) {
        const QString text =
            QStringLiteral(
                "There are unused temporary files from an earlier Tembrix session  in "
                "your temp user folder ( ") +
            folder + QStringLiteral(")") +
            QStringLiteral(
                " Delete them? (It is recommended to delete them to have enough free "
                "space for this session)");
        if (ShowPromptDialog(text, TMsgDlgType::Confirmation, PromptButtons::YesNo) !=
            platform::PromptResult::Yes)
            continue;
        DebugLog(QStringLiteral("deleting temp: ") + folder);
        if (!DeleteFilesInFolder(folder, [](const QString& path) {
                DebugLog(QStringLiteral("deleting file: ") + path);
            }))
            DebugLog(QStringLiteral("could not remove ") + folder);
    }
}

void TMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!Activated)
        FormActivate();
}

void TMainForm::FormActivate() {
    Activated = true;
    MethodLog log("FormActivate");
    setWindowState(windowState() | Qt::WindowMaximized);
    MediaModeNames = {translated(SourceText("Not ready")), translated(SourceText("Stopped")),
                      translated(SourceText("Playing")),   QString(),
                      translated(SourceText("Seeking")),   translated(SourceText("Paused")),
                      translated(SourceText("Open"))};
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    DebugLog(QStringLiteral("TMainForm.FormResize"));
}

// Engine hooks.

void TMainForm::PumpMessages() {
    QCoreApplication::processEvents();
}

void TMainForm::addFile(std::unique_ptr<TCustomFile> file) {
    MethodLog log("addFile");
    if (!file)
        return;
    const QString candidate = UniqueFoundName(file->name, [this](const QString& upper) {
        return FoundNames.FindKey(upper.toStdString()) != nullptr;
    });
    file->name = candidate;
    StatusDialog->UpdateStatus(
        QString(), QString(),
        FormatText(translated(SourceText("File found: %s")), {fmtStr(candidate)}), QString(),
        QString());
    PumpMessages();
    TCustomFile* added = file.get();
    FoundFiles.push_back(std::move(file));
    FoundNames.Insert(candidate.toUpper().toStdString(), added);
    updateStatusBar();
}

// The session.

void TMainForm::detectDevices() {
    MethodLog log("detectDevices");
    StatusDialog->SetStatus(TranslateText(QStringLiteral("Detecting devices...")), QString(),
                            TranslateText(QStringLiteral("Please wait while detecting devices.")),
                            QString(), QString(), false, false, false);
    TStatusDialog::ShownScope shown(*StatusDialog);
    QCoreApplication::processEvents();
    DeviceList->clear();
    DeviceList->detect();
}

void TMainForm::StartSession(TDevice* device, int action) {
    MethodLog log("StartSession");
    if (operationRunning("StartSession") || device == nullptr)
        return;
    CurrentDevice = device;
    SessionAction = action;
    show();
    Scandevice();
}

void TMainForm::Scandevice() {
    DebugLog(QStringLiteral("TMainForm.Scandevice start"));
    if (FormScreen2 != nullptr && FormScreen2->SelectedDevice != nullptr)
        CurrentDevice = FormScreen2->SelectedDevice;
    if (CurrentDevice == nullptr) {
        DebugLog(QStringLiteral("TMainForm.Scandevice end"));
        return;
    }
    Busy = true;
    updateStatusBar();

    CurrentDevice->mountFileSystem();
    const int action = SessionAction;
    const bool knownAction = action >= RecoverPhotos && action <= RecoverFiles;
    DebugLog(
        QStringLiteral("ScanDevice, user has chosen=%1")
            .arg(knownAction ? QLatin1String(kWizardActionNames[action - 1]) : QLatin1String("?")));
    DebugLog(QStringLiteral("currdev.Fullscan"));
    CurrentDevice->fullScan(action);
    // Showing the progress window again clears its Cancel flag: remember it now.
    bool cancelled = StatusDialog->Cancelled;

    DebugLog(FormatText(QStringLiteral("analyseFiles, maxFileSize=%d"), {fmtInt(maxFileSize)}));
    analyseFiles(maxFileSize);
    updateStatusBar();

    QString error;
    if (createWorkFolder(error)) {
        DebugLog(QStringLiteral("currDev.recoverFiles ") + TempPath);
        std::vector<TCustomFile*> files;
        files.reserve(FoundFiles.size());
        for (const auto& f : FoundFiles)
            files.push_back(f.get());
        CurrentDevice->recoverFiles(files, TempPath, action);
        cancelled = cancelled || StatusDialog->Cancelled;

        if (FoundFiles.empty() && !cancelled) {
            DebugLog(QStringLiteral("filelist.count = 0"));
            ShowPromptDialog(translated(kScanCompletedText), TMsgDlgType::Information,
                             PromptButtons::Ok);
        }
    } else {
        // Without a folder of its own the session copies, reads and renames nothing.
        DebugLog(QStringLiteral("cannot create work folder: ") + error);
        ShowPromptDialog(error, TMsgDlgType::Error, PromptButtons::Ok);
    }

    DebugLog(QStringLiteral("scanning finished"));
    addfilestolistview();
    Busy = false;
    updateStatusBar();
    PreviewFile = nullptr;
    DebugLog(QStringLiteral("TMainForm.Scandevice end"));
}

bool TMainForm::createWorkFolder(QString& error) {
    if (workFolder_)
        return true;
    QString base = WorkBase;
    QString cause;
    // The per-user base is checked again: it may have been replaced since the start.
    if (base.isEmpty() || base == WorkFolderBasePath()) {
        base = WorkFolderBase(&cause);
        if (base.isEmpty()) {
            error = FormatText(translated(SourceText("Cannot create directory %s. %s")),
                               {fmtStr(WorkFolderBasePath()), fmtStr(cause)});
            return false;
        }
    }
    workFolder_ = TWorkFolder::Create(base, &cause);
    if (!workFolder_) {
        error = FormatText(translated(SourceText("Cannot create directory %s. %s")),
                           {fmtStr(base + QLatin1String(kWorkFolderStem)), fmtStr(cause)});
        return false;
    }
    TempPath = workFolder_->path();
    DebugLog(QStringLiteral("temp path is: ") + TempPath);
    return true;
}

void TMainForm::analyseFiles(std::int32_t maxSize) {
    MethodLog log("analyseFiles");
    if (maxSize == 0)
        return;
    for (const auto& file : FoundFiles)
        file->size = std::min<std::int64_t>(file->size, maxSize);
}

void TMainForm::updateStatusBar() {
    statusPanels_[0]->setText(Busy ? translated(SourceText("Busy"))
                                   : translated(SourceText("Ready")));
    statusPanels_[1]->setText(FormatText(translated(SourceText("Files found: %d")),
                                         {fmtInt(static_cast<std::int64_t>(FoundFiles.size()))}));
    if (drawing_)
        statusBar()->update();
    else
        statusBar()->repaint();
}

void TMainForm::setDrawingBusy(bool busy) {
    drawing_ = true;
    Busy = busy;
    updateStatusBar();
    drawing_ = false;
}

void TMainForm::addfilestolistview() {
    MethodLog log("addfilestolistview");
    ListView1->setUpdatesEnabled(false);
    model_->setItemCount(static_cast<int>(FoundFiles.size()));
    ListView1->setUpdatesEnabled(true);
}

bool TMainForm::clearFileList() {
    MethodLog log("clearFileList");
    StatusDialog->SetStatus(TranslateText(QStringLiteral("Cleaning up...")), QString(),
                            TranslateText(QStringLiteral("Please wait while clearing.")), QString(),
                            QString(), false, false, false);
    bool removed = true;
    QString error;
    {
        TStatusDialog::ShownScope shown(*StatusDialog);
        QCoreApplication::processEvents();
        // Only a folder this session made is cleaned up; its copies are removed by name.
        if (workFolder_) {
            QStringList names;
            for (const auto& file : FoundFiles)
                names << file->name;
            removed = RemoveWorkFolder(workFolder_->path(), names, &error);
            if (removed)
                workFolder_.reset();
        }
        PreviewFile = nullptr;
        FoundNames.Clear();
        // The list view must not ask for the files while they go.
        model_->setItemCount(0);
        FoundFiles.clear();
        updateStatusBar();
    }
    if (!removed) {
        DebugLog(QStringLiteral("cannot remove ") + TempPath + QStringLiteral(": ") + error);
        ShowPromptDialog(FormatText(translated(SourceText("Cannot remove directory %s. %s")),
                                    {fmtStr(TempPath), fmtStr(error)}),
                         TMsgDlgType::Error, PromptButtons::Ok);
    }
    return removed;
}

bool TMainForm::doneSession() {
    MethodLog log("doneSession");
    PreviewFile = nullptr;
    closePreview();
    // The list is emptied first, so that nothing draws the files while they go.
    model_->setItemCount(0);
    if (Thumbnails)
        Thumbnails->Clear();
    if (!clearFileList())
        return false;
    ListView1->repaint();
    return true;
}

TCustomFile* TMainForm::foundFile(int row) const {
    if (row < 0 || row >= model_->itemCount() || static_cast<std::size_t>(row) >= FoundFiles.size())
        return nullptr;
    return FoundFiles[static_cast<std::size_t>(row)].get();
}

bool TMainForm::thumbnailMode() const {
    return MenuViewThumbnails != nullptr && MenuViewThumbnails->isChecked();
}

bool TMainForm::operationRunning(const char* handler) const {
    if (!StatusDialog->Visible())
        return false;
    DebugLog(QStringLiteral("TMainForm.%1 refused: an operation is running")
                 .arg(QLatin1String(handler)));
    return true;
}

// Commands.

void TMainForm::MenuRescanClick() {
    MethodLog log("MenuRescanClick");
    if (operationRunning("MenuRescanClick"))
        return;
    if (!doneSession())
        return;
    hide();
    if (FormScreen1 != nullptr)
        FormScreen1->show();
}

void TMainForm::ButtonOpenDriveClick() {
    MenuRescanClick();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!sessionDone_) {
        MethodLog log("FormClose");
        DebugLog(QStringLiteral("TMainForm.FormCloseQuery"));
        event->ignore();
        if (operationRunning("FormClose"))
            return;
        // The session ends after the close event: its clean-up lets the progress window run the
        // message queue, which must not happen while the toolkit is closing the window. The
        // window then closes for good, or stays when the clean-up failed.
        QTimer::singleShot(0, this, [this] {
            if (operationRunning("FormClose") || !doneSession())
                return;
            sessionDone_ = true;
            close();
        });
        return;
    }
    sessionDone_ = false;
    event->accept();
    if (FormScreen2 != nullptr)
        FormScreen2->hide();
    if (FormScreen1 != nullptr)
        FormScreen1->hide();
    QCoreApplication::quit();
}

void TMainForm::MenuExitClick() {
    MethodLog log("MenuExitClick");
    if (operationRunning("MenuExitClick"))
        return;
    // Ends the run without ending the session: the work folder stays for the next start.
    QCoreApplication::exit(0);
}

void TMainForm::MenuSelectAllClick() {
    MethodLog log("MenuSelectAllClick");
    if (operationRunning("MenuSelectAllClick"))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ListView1->selectAll();
    QApplication::restoreOverrideCursor();
}

void TMainForm::MenuInvertselectionClick() {
    MethodLog log("MenuInvertselectionClick");
    if (operationRunning("MenuInvertselectionClick") || model_->itemCount() == 0)
        return;
    const QItemSelection all(model_->index(0), model_->index(model_->itemCount() - 1));
    ListView1->selectionModel()->select(all, QItemSelectionModel::Toggle);
}

void TMainForm::MenuViewListClick() {
    MethodLog log("MenuViewListClick");
    if (operationRunning("MenuViewListClick"))
        return;
    MenuViewList->setChecked(true);
    MenuViewThumbnails->setChecked(false);
    ListView1->setViewMode(QListView::ListMode);
    ListView1->setFlow(QListView::TopToBottom);
    ListView1->setWrapping(true);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setGridSize(QSize());
    ListView1->setSpacing(1);
    ListView1->setIconSize(QSize(16, 16));
    ListView1->setWordWrap(false);
    ListView1->doItemsLayout();
}

void TMainForm::MenuViewThumbnailsClick() {
    MethodLog log("MenuViewThumbnailsClick");
    if (operationRunning("MenuViewThumbnailsClick"))
        return;
    MenuViewList->setChecked(false);
    MenuViewThumbnails->setChecked(true);
    ListView1->setViewMode(QListView::IconMode);
    ListView1->setFlow(QListView::LeftToRight);
    ListView1->setWrapping(true);
    ListView1->setResizeMode(QListView::Adjust);
    ListView1->setMovement(QListView::Static);
    ListView1->setSpacing(0);
    ListView1->setIconSize(QSize(kThumbWidth, kThumbHeight));
    ListView1->setGridSize(TThumbnailDelegate::cellSize() + QSize(4, 4));
    ListView1->doItemsLayout();
}

void TMainForm::ButtonPreviewClick() {
    MethodLog log("ButtonPreviewClick");
    if (MenuViewList->isChecked())
        MenuViewThumbnailsClick();
    else
        MenuViewListClick();
}

void TMainForm::ListView1Click() {
    if (operationRunning("ListView1Click"))
        return;
    const QModelIndexList selected = ListView1->selectionModel()->selectedIndexes();
    if (selected.size() == 1)
        viewFile(foundFile(selected.first().row()));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListView1) {
        if (event->type() == QEvent::KeyRelease) {
            ListView1Click();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                MenuOpenClick();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::PopupSaveClick() {
    MenuSaveClick();
}

void TMainForm::PopupPropertiesClick() {
    MenuPropertiesClick();
}

void TMainForm::PopupOpenClick() {
    MenuOpenClick();
}

void TMainForm::ButtonPropertiesClick() {
    MenuPropertiesClick();
}

void TMainForm::SpeedButtonOpenClick() {
    MenuOpenClick();
}

void TMainForm::ButtonSelectAllClick() {
    MenuSelectAllClick();
}

void TMainForm::ButtonSaveToClick() {
    MenuSaveClick();
}

void TMainForm::ButtonHelpClick() {
    MenuHelpContentsClick();
}
