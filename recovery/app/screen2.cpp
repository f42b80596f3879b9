#include "recovery/app/screen2.h"

#include "platform/base/FormatText.h"
#include "platform/base/PathText.h"
#include "recovery/app/DeviceLines.h"
#include "recovery/app/WizardPage.h"
#include "recovery/app/WorkFolder.h"
#include "recovery/app/dirseldlg.h"
#include "recovery/app/mainform.h"
#include "recovery/app/screen1.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/devices.h"
#include "recovery/engine/helpers.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <limits>

using platform::PromptButtons;
using platform::PromptResult;

namespace {

// Logs "TFormScreen2.<name>" now and the same followed by " done" when it goes out of scope.
class Screen2Log : public LoggedCall {
public:
    explicit Screen2Log(const char* name)
        : LoggedCall(QStringLiteral("TFormScreen2.") + QLatin1String(name)) {}
};

const char* const kHardDiskWarning = SourceText(
    "This software is not designed to work with hard disks.\nPlease ensure drive "
    "\"%s\" is a digital media.");
const char* const kNotEnoughSpaceQuestion = SourceText(
    "There might be not enough free space for recovering files to drive %s during recovering "
    "the selected drive %s.  It is recommended that you select a folder for temporary files on "
    "another drive that has as much free disk space  as the size of the media you are trying to "
    "recover.  Do you want to select another drive than drive %s for temporary files? ");
const char* const kWorkFolderOnDeviceQuestion = SourceText(
    "Drive %s is not recommended for recovery since temporary files will be written to during "
    "the recovery process  and these files will overwrite your lost data. If you wish to recover "
    "this drive, you have to specify a folder for temporary files on another drive that has as "
    "much free disk space  as the size of the media you are trying to recover.  Continue "
    "recovering this drive? ");
const char* const kChooseWorkFolderPrompt = SourceText(
    "Specify a folder for temporary files on another drive that has as much free disk space as "
    "the size of the media you are trying to recover.\nCAUTION: Never specify a folder on the "
    "drive you are going to recover!");
const char* const kImageFileTitle = SourceText("Select a file name and folder for your image file");
const char* const kBackupNoSpace =
    SourceText("Not enough free space for saving backup on drive %s.");
const char* const kBackupOnMedia = SourceText("Cannot save on media you are trying to recover.");

QString screenTranslated(const char* source) {
    return TranslateText(QString::fromUtf8(source));
}

// The device's size in bytes (saturated, never wrapped).
std::uint64_t deviceBytes(const TDevice& device) {
    const std::uint64_t perSector = device.bytesPerSector;
    if (perSector != 0 && device.totalSec > std::numeric_limits<std::uint64_t>::max() / perSector)
        return std::numeric_limits<std::uint64_t>::max();
    return device.totalSec * perSector;
}

// How the question about the work folder names the drive: its letter, or its name.
QString driveText(const TDevice& device) {
    if (device.accessKind == TAccessKind::DriveLetter && device.driveNumber >= 1 &&
        device.driveNumber <= 26)
        return QString(QChar('A' + device.driveNumber - 1));
    return device.name;
}

// The picture of a device in the list: removable media, optical disc, or a disk.
QIcon deviceIcon(const TDevice& device, const QStyle* style) {
    switch (device.mediaKind) {
        case TMediaKind::Floppy:
        case TMediaKind::Removable:
            return style->standardIcon(QStyle::SP_DriveFDIcon);
        case TMediaKind::CdRom:
            return style->standardIcon(QStyle::SP_DriveCDIcon);
        default:
            return style->standardIcon(QStyle::SP_DriveHDIcon);
    }
}

QPushButton* pageButton(QWidget* parent, const char* name, const char* caption) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(120, 40);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

}  // namespace

TFormScreen2::TFormScreen2(QWidget* parent) : QWidget(parent), FolderOnDevice(FolderLiesOnDevice) {
    setObjectName("FormScreen2");
    setWindowTitle("$companyname$ $productnamelong$ $version$");

    QLabel* picture = NewWizardPicture(this);

    auto* title = new QLabel("Select Drive", this);
    title->setObjectName("LabelSelectDrive");
    SetWizardTitleFont(title);

    ElTree1 = new QTreeWidget(this);
    ElTree1->setObjectName("ElTree1");
    ElTree1->setColumnCount(1);
    ElTree1->header()->hide();
    ElTree1->setRootIsDecorated(false);
    ElTree1->setSelectionMode(QAbstractItemView::SingleSelection);
    ElTree1->setIconSize(QSize(16, 16));
    ElTree1->setMinimumSize(312, 200);
    // A device's line is as long as its facts: the list scrolls sideways instead of cutting it.
    ElTree1->header()->setStretchLastSection(false);
    ElTree1->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // The checks follow the selected item however it was chosen: mouse or keyboard.
    connect(ElTree1, &QTreeWidget::itemSelectionChanged, this, [this] { ListView1Click(); });
    ElTree1->viewport()->installEventFilter(this);
    connect(ElTree1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (!reclickPending_ || item == nullptr || !item->isSelected())
            return;
        reclickPending_ = false;
        ListView1Click();
    });

    LbSpeedButtonStart = pageButton(this, "LbSpeedButtonStart", "Start");
    LbSpeedButtonStart->setEnabled(false);
    QPushButton* help = pageButton(this, "LbSpeedButtonHelp", "Help");
    connect(LbSpeedButtonStart, &QPushButton::clicked, this, [this] { LbSpeedButtonStartClick(); });
    connect(help, &QPushButton::clicked, this, [this] { LbSpeedButtonHelpClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(LbSpeedButtonStart);
    buttons->addWidget(help);
    buttons->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(title);
    right->addSpacing(12);
    right->addWidget(ElTree1, 1);
    right->addSpacing(12);
    right->addLayout(buttons);

    auto* page = new QHBoxLayout(this);
    page->addWidget(picture);
    page->addSpacing(16);
    page->addLayout(right);
}

TDevice* TFormScreen2::deviceOf(const QTreeWidgetItem* item) const {
    if (item == nullptr || MainForm == nullptr || !MainForm->DeviceList)
        return nullptr;
    return MainForm->DeviceList->getDevice(item->data(0, Qt::UserRole).toInt());
}

void TFormScreen2::showDevices() {
    DebugLog(QStringLiteral("TFormScreen2.showDevices"));
    const QSignalBlocker blocker(ElTree1);
    ElTree1->clear();
    if (MainForm == nullptr || !MainForm->DeviceList)
        return;
    const TDeviceList& list = *MainForm->DeviceList;
    for (int i = 0; i < list.count(); ++i) {
        const TDevice* device = list.getDevice(i);
        const QString line = DeviceLine(list, i);
        auto* item = new QTreeWidgetItem(ElTree1, QStringList{line});
        item->setToolTip(0, line);
        item->setData(0, Qt::UserRole, i);
        item->setIcon(0, deviceIcon(*device, style()));
    }
}

void TFormScreen2::refreshLine(QTreeWidgetItem* item) {
    if (item == nullptr || MainForm == nullptr || !MainForm->DeviceList)
        return;
    const QSignalBlocker blocker(ElTree1);
    const QString line = DeviceLine(*MainForm->DeviceList, item->data(0, Qt::UserRole).toInt());
    item->setText(0, line);
    item->setToolTip(0, line);
}

void TFormScreen2::FormActivate() {
    if (activated_)
        return;
    activated_ = true;
    Screen2Log log("FormActivate");
    LbSpeedButtonStart->setEnabled(false);
    if (MainForm != nullptr)
        MainForm->detectDevices();
    showDevices();
    ElTree1->setFocus();
}

void TFormScreen2::ListView1Click() {
    Screen2Log log("ListView1Click");
    if (ElTree1->selectedItems().isEmpty())
        return;
    LbSpeedButtonStart->setEnabled(true);
    checkDevice();
}

void TFormScreen2::refuseDevice() {
    const QSignalBlocker blocker(ElTree1);
    ElTree1->clearSelection();
    LbSpeedButtonStart->setEnabled(false);
    SelectedDevice = nullptr;
}

bool TFormScreen2::eventFilter(QObject* watched, QEvent* event) {
    // A click on the item that is selected already changes no selection: it checks the
    // device again (the image entry asks for its file again).
    if (watched == ElTree1->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        QTreeWidgetItem* item = ElTree1->itemAt(press->position().toPoint());
        reclickPending_ = item != nullptr && item->isSelected();
    }
    return QWidget::eventFilter(watched, event);
}

void TFormScreen2::checkDevice() {
    Screen2Log log("checkDevice");
    const QList<QTreeWidgetItem*> selected = ElTree1->selectedItems();
    TDevice* device = selected.isEmpty() ? nullptr : deviceOf(selected.first());
    if (device == nullptr)
        return;

    // The device must answer; the image entry asks for its file here, and its line then names
    // the file chosen (or none).
    const bool opened = device->openImageFile();
    if (device->accessKind == TAccessKind::ImageFile)
        refreshLine(selected.first());
    if (!opened) {
        refuseDevice();
        return;
    }

    if (device->mediaKind == TMediaKind::Fixed) {
        ShowPromptDialog(FormatText(screenTranslated(kHardDiskWarning), {fmtStr(device->name)}),
                         TMsgDlgType::Information, PromptButtons::Ok);
    }

    // The work folder needs room for a whole copy of the medium and must not lie on it.
    for (;;) {
        const QString tempPath = MainForm->TempPath;
        bool chooseFolder = false;
        const QString root = ExtractDriveRoot(tempPath);
        if (GetDiskFreeBytes(root) < deviceBytes(*device)) {
            chooseFolder =
                ShowPromptDialog(FormatText(screenTranslated(kNotEnoughSpaceQuestion),
                                            {fmtStr(root), fmtStr(device->name), fmtStr(root)}),
                                 TMsgDlgType::Warning, PromptButtons::YesNo) == PromptResult::Yes;
        }
        if (!chooseFolder && FolderOnDevice && FolderOnDevice(tempPath, *device)) {
            if (ShowPromptDialog(FormatText(screenTranslated(kWorkFolderOnDeviceQuestion),
                                            {fmtStr(driveText(*device))}),
                                 TMsgDlgType::Warning, PromptButtons::YesNo) != PromptResult::Yes) {
                refuseDevice();
                return;
            }
            chooseFolder = true;
        }
        if (!chooseFolder)
            break;

        if (DirSelectDialog == nullptr ||
            !DirSelectDialog->Execute(screenTranslated(kChooseWorkFolderPrompt), false))
            continue;
        const QString base = platform::withTrailingSlash(DirSelectDialog->Directory);
        MainForm->WorkBase = base;
        MainForm->TempPath =
            platform::withTrailingSlash(UniqueFolderName(base, QLatin1String(kWorkFolderStem)));
        DebugLog(QStringLiteral("temp path is: ") + MainForm->TempPath);
    }
    SelectedDevice = device;
}

void TFormScreen2::LbSpeedButtonStartClick() {
    Screen2Log log("LbSpeedButtonStartClick");
    const int action = FormScreen1 != nullptr ? FormScreen1->Action : 0;
    if (action >= RecoverPhotos && action <= RecoverFiles) {
        if (SelectedDevice == nullptr || MainForm == nullptr)
            return;
        hide();
        MainForm->StartSession(SelectedDevice, action);
    } else if (action == BackupDevice) {
        BackupMedia();
    }
}

void TFormScreen2::BackupMedia() {
    Screen2Log log("BackupMedia");
    if (ElTree1->selectedItems().size() != 1 || SelectedDevice == nullptr)
        return;
    TDevice& device = *SelectedDevice;

    // The save dialog exists only while it is shown (its own texts are the toolkit's).
    QFileDialog SaveDialog1(this, screenTranslated(kImageFileTitle));
    SaveDialog1.setObjectName("SaveDialog1");
    SaveDialog1.setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1.setFileMode(QFileDialog::AnyFile);
    SaveDialog1.setDefaultSuffix(QStringLiteral("img"));
    // The backup asks itself before it replaces a file.
    SaveDialog1.setOption(QFileDialog::DontConfirmOverwrite);
    SaveDialog1.selectFile(QStringLiteral("backup"));
    if (SaveDialog1.exec() != QDialog::Accepted || SaveDialog1.selectedFiles().isEmpty())
        return;
    const QString path = SaveDialog1.selectedFiles().first();

    // Never write the image over what it is read from.
    if (PathIsDeviceSource(path, device)) {
        ShowPromptDialog(screenTranslated(kBackupOnMedia), TMsgDlgType::Information, PromptButtons::Ok);
        return;
    }
    const QString root = ExtractDriveRoot(path);
    if (GetDiskFreeBytes(root) < deviceBytes(device)) {
        ShowPromptDialog(FormatText(screenTranslated(kBackupNoSpace), {fmtStr(root)}),
                         TMsgDlgType::Information, PromptButtons::Ok);
        return;
    }
    if (FolderOnDevice && FolderOnDevice(QFileInfo(path).absolutePath(), device)) {
        ShowPromptDialog(screenTranslated(kBackupOnMedia), TMsgDlgType::Information, PromptButtons::Ok);
        return;
    }

    // A backup that failed or was cancelled has said so; the page stays for another try.
    if (!device.saveImage(path))
        return;
    hide();
    if (FormScreen1 != nullptr)
        FormScreen1->show();
}

void TFormScreen2::LbSpeedButtonHelpClick() {
    Screen2Log log("LbSpeedButtonHelpClick");
    if (MainForm != nullptr)
        MainForm->MenuHelpContentsClick();
}

void TFormScreen2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!activated_) {
        QTimer::singleShot(0, this, [this] { FormActivate(); });
        return;
    }
    // Shown again (back from the first page, after a backup or a rescan): the device the
    // user accepted before is checked again before it is used, so that an image file is asked
    // for again and never reused without a word.
    if (!event->spontaneous())
        refuseDevice();
}

void TFormScreen2::closeEvent(QCloseEvent* event) {
    Screen2Log log("FormClose");
    event->accept();
    hide();
    if (FormScreen1 != nullptr)
        FormScreen1->show();
}
