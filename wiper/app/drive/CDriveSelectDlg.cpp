#include "wiper/app/drive/CDriveSelectDlg.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/devices/VolumeLabel.h"
#include "platform/qt/OffGuiThread.h"
#include "wiper/app/CDorvaneApp.h"
#include "wiper/app/browser/FolderListing.h"
#include "wiper/app/browser/VolumeListing.h"
#include "wiper/app/browser/VolumeNames.h"
#include "wiper/app/browser/WaitCursor.h"
#include "wiper/app/dialogs/AfxMessageBox.h"
#include "wiper/app/dialogs/DialogTexts.h"
#include "wiper/app/drive/FormatDriveAutomation.h"
#include "wiper/app/wipe/WipeAnimation.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/volumes/VolumeCapacity.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

constexpr int kDriveColumnName = 0;
constexpr int kDriveColumnFileSystem = 1;
constexpr int kDriveColumnSize = 2;
constexpr int kDriveColumnCount = 3;
constexpr int kMinimumColumnWidth = 100;
// The item data of a row: the mount point and the source of its volume, and the medium it held
// when it was listed.
constexpr int kMountPointRole = Qt::UserRole;
constexpr int kSourceRole = Qt::UserRole + 1;
constexpr int kDeviceRole = Qt::UserRole + 2;
constexpr int kSerialRole = Qt::UserRole + 3;
constexpr int kLabelRole = Qt::UserRole + 4;

QString text(const std::string& s) {
    return QFile::decodeName(QByteArray::fromStdString(s));
}

std::string bytes(const QString& s) {
    return QFile::encodeName(s).toStdString();
}

// The volume mounted at mountPoint in the list; none when it is not there.
std::optional<platform::RemovableVolume> Find(const platform::RemovableVolumes& volumes,
                                              const std::string& mountPoint) {
    for (const platform::RemovableVolume& v : volumes.volumes())
        if (v.mountPoint == mountPoint)
            return v;
    return std::nullopt;
}

QLabel* MakeDriveStatic(const QString& caption, int id, QWidget* parent) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QString::number(id));
    label->setWordWrap(true);
    return label;
}

}  // namespace

CDriveSelectDlg::CDriveSelectDlg(QWidget* parent, platform::Profile& profile,
                                 const SessionMethod& session, bool pickOnly)
    : CDialog(parent),
      m_pEngine(std::make_unique<CWipeEngine>(profile, session)),
      m_volumes(ListRemovableVolumes),
      m_format([this](QWidget* owner, const QString& root) {
          FormatDriveAutomation automation;
          // The texts the automation adds get the font a Japanese interface needs.
          const CDorvaneApp* app = CDorvaneApp::Current();
          automation.SetJapaneseUI(app != nullptr && app->IsJapaneseUI());
          // The volume to format is the one of the look just made.
          automation.SetVolumes(m_lastVolumes);
          return automation.FormatDrive(owner, root, true, QString());
      }),
      m_wipe([](std::unique_ptr<CWipeEngine>& engine, const QString& root) {
          return CWipeEngine::StartWipeFreeSpaceRequest(engine, root);
      }) {
    m_pEngine->SetVolumeSource(ListRemovableVolumes);
    // Every caller picks a drive to wipe; the flag changes nothing.
    (void)pickOnly;
    const DialogTexts texts(res::IDD_DRIVE_SELECT);
    setWindowTitle(texts.title());

    m_prompt = MakeDriveStatic(texts.text(res::IDC_DRIVE_PROMPT), res::IDC_DRIVE_PROMPT, this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(res::IDC_DRIVE_LIST));
    m_list->setColumnCount(kDriveColumnCount);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    m_info = MakeDriveStatic(texts.text(res::IDC_DRIVE_INFO), res::IDC_DRIVE_INFO, this);
    m_searching =
        MakeDriveStatic(texts.text(res::IDC_DRIVE_SEARCHING), res::IDC_DRIVE_SEARCHING, this);
    m_animation = new WipeAnimation(this);
    m_animation->setObjectName(QString::number(kAnimationId));

    m_ok = new QPushButton(texts.text(res::IDOK), this);
    m_ok->setObjectName(QString::number(res::IDOK));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(texts.text(res::IDCANCEL), this);
    m_cancel->setObjectName(QString::number(res::IDCANCEL));
    // The row that looks current (the list shows it framed once it has the focus) is the one
    // Enter chooses, also before a click or an arrow key has selected it.
    connect(m_list, &QTreeWidget::activated, this, [this](const QModelIndex& index) {
        if (index.isValid() && m_list->selectedItems().isEmpty())
            m_list->selectionModel()->select(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
    connect(m_ok, &QPushButton::clicked, this, &CDriveSelectDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CDriveSelectDlg::reject);

    auto* busy = new QHBoxLayout;
    busy->addWidget(m_searching, 1);
    busy->addWidget(m_animation);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_prompt);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_info);
    layout->addLayout(busy);
    layout->addLayout(buttons);
    resize(QSize(460, 300).expandedTo(sizeHint()));
}

CDriveSelectDlg::~CDriveSelectDlg() = default;

void CDriveSelectDlg::OnInitDialog() {
    const WaitCursor wait;
    // The template's warning is Wipe Drive's: a free-space wipe keeps every file and says so.
    m_prompt->setText(m_nMode == 1 ? DialogTexts(res::IDD_DRIVE_SELECT).text(res::IDC_DRIVE_PROMPT)
                                   : skarvel::LoadResString(res::IDS_DRIVE_PROMPT_FREE_SPACE));
    m_list->setHeaderLabels({skarvel::LoadResString(res::IDS_COLUMN_DRIVE_NAME),
                             skarvel::LoadResString(res::IDS_COLUMN_FILE_SYSTEM),
                             skarvel::LoadResString(res::IDS_COLUMN_SIZE).trimmed()});
    FillDriveList();
    // The method the fill will write, named before anything is written.
    const int method = m_pEngine->MethodInForce();
    m_info->setText(skarvel::FormatResString(
        res::IDS_DRIVE_METHOD,
        {m_pEngine->GetMethodName(method),
         m_pEngine->Methods()[static_cast<std::size_t>(method)]->GetRunPasses()}));
    m_searching->hide();
    m_animation->hide();
}

std::vector<CDriveSelectDlg::DriveRow> CDriveSelectDlg::LookAtDrives(const VolumeSource& source) {
    std::vector<DriveRow> rows;
    const platform::RemovableVolumes volumes = source();
    for (const platform::RemovableVolume& volume : volumes.volumes()) {
        // The disk of the running system is never wiped whole, nor filled.
        if (volume.systemDisk)
            continue;
        const QString mountPoint = text(volume.mountPoint);
        // A drive without its medium is not offered.
        if (!QFileInfo(mountPoint).isDir())
            continue;
        DriveRow row;
        row.volume = volume;
        row.totalBytes = VolumeTotalBytes(mountPoint);
        row.medium = platform::mediumFingerprint(volume.source);
        rows.push_back(std::move(row));
    }
    return rows;
}

void CDriveSelectDlg::FillDriveList() {
    m_list->clear();
    // The look at the machine's volumes and media runs on a thread of its own; the list fills
    // when it arrives (the latest look's, when the list was asked for again meanwhile).
    const int look = ++m_nLook;
    platform::StartOffGuiThread<std::vector<DriveRow>>(
        this, [source = m_volumes] { return LookAtDrives(source); },
        [this, look](std::vector<DriveRow> rows, std::exception_ptr failure) {
            if (look != m_nLook)
                return;
            m_nLook = 0;
            ShowDrives(failure ? std::vector<DriveRow>{} : rows);
        });
}

void CDriveSelectDlg::ShowDrives(const std::vector<DriveRow>& rows) {
    m_list->clear();
    const QIcon icon = QFileIconProvider().icon(QFileIconProvider::Drive);
    for (const DriveRow& row : rows) {
        const platform::RemovableVolume& volume = row.volume;
        const QString mountPoint = text(volume.mountPoint);
        auto* item = new QTreeWidgetItem(m_list);
        item->setIcon(kDriveColumnName, icon);
        item->setText(kDriveColumnName, VolumeDisplayName(volume));
        item->setText(kDriveColumnFileSystem, text(volume.fileSystem));
        if (row.totalBytes)
            item->setText(kDriveColumnSize, VolumeSizeText(*row.totalBytes));
        item->setTextAlignment(kDriveColumnSize, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(kDriveColumnName, kMountPointRole, mountPoint);
        item->setData(kDriveColumnName, kSourceRole, text(volume.source));
        item->setData(kDriveColumnName, kDeviceRole, text(row.medium.device));
        item->setData(kDriveColumnName, kSerialRole, text(row.medium.serial));
        item->setData(kDriveColumnName, kLabelRole, text(row.medium.label));
    }
    // The keyboard starts at the first row, as in a list filled before it was shown; nothing is
    // chosen by that.
    if (m_list->topLevelItemCount() > 0 && m_list->currentItem() == nullptr)
        m_list->setCurrentItem(m_list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    for (int column = 0; column < kDriveColumnCount; ++column) {
        m_list->resizeColumnToContents(column);
        const int fitted =
            std::max(m_list->columnWidth(column), m_list->header()->sectionSizeHint(column));
        m_list->setColumnWidth(column, std::max(fitted, kMinimumColumnWidth));
    }
    // Every column in view, up to the width of the screen: long names (a German column title, a
    // deep mount point) widen the window instead of pushing the size out of sight.
    int columns = 0;
    for (int column = 0; column < kDriveColumnCount; ++column)
        columns += m_list->columnWidth(column);
    const int frame = m_list->frameWidth() * 2 + m_list->verticalScrollBar()->sizeHint().width();
    const QScreen* screen = this->screen();
    const int most = screen != nullptr ? screen->availableGeometry().width() * 9 / 10 : columns;
    m_list->setMinimumWidth(std::min(columns + frame, most));
    if (width() < minimumSizeHint().width())
        resize(minimumSizeHint().width(), height());
}

std::optional<CDriveSelectDlg::Choice> CDriveSelectDlg::SelectedVolume() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty() || selected.front()->text(kDriveColumnName).isEmpty())
        return std::nullopt;
    const QTreeWidgetItem& item = *selected.front();
    Choice choice;
    choice.volume.mountPoint = bytes(item.data(kDriveColumnName, kMountPointRole).toString());
    choice.volume.source = bytes(item.data(kDriveColumnName, kSourceRole).toString());
    choice.medium.device = bytes(item.data(kDriveColumnName, kDeviceRole).toString());
    choice.medium.serial = bytes(item.data(kDriveColumnName, kSerialRole).toString());
    choice.medium.label = bytes(item.data(kDriveColumnName, kLabelRole).toString());
    return choice;
}

CDriveSelectDlg::Recheck CDriveSelectDlg::LookAgain(const VolumeSource& source,
                                                    const std::string& mountPoint) {
    Recheck look;
    look.volumes = source();
    look.now = Find(look.volumes, mountPoint);
    if (look.now) {
        look.isFolder = QFileInfo(text(mountPoint)).isDir();
        look.medium = platform::mediumFingerprint(look.now->source);
    }
    return look;
}

std::optional<QString> CDriveSelectDlg::CheckStillOffered(const Choice& choice, const Recheck& look,
                                                          bool formatted) {
    const platform::RemovableVolume& chosen = choice.volume;
    const QString where = text(chosen.mountPoint);
    const std::optional<platform::RemovableVolume>& now = look.now;
    if (!now || !look.isFolder)
        return skarvel::FormatResString(res::IDS_DRIVE_GONE, {where});
    // Another card in the same reader has the same node and mount point: the medium itself is
    // compared. A format gives the volume a new serial number and label.
    if (now->source != chosen.source || look.medium.device != choice.medium.device ||
        (!formatted && look.medium != choice.medium))
        return skarvel::FormatResString(res::IDS_DRIVE_OTHER_MEDIUM, {where});
    if (now->systemDisk)
        return skarvel::FormatResString(res::IDS_DRIVE_ON_SYSTEM_DISK, {where});
    return std::nullopt;
}

void CDriveSelectDlg::CheckAgain(const Choice& choice, bool formatted,
                                 std::function<void(std::optional<QString> why)> then) {
    // The look at the machine runs on a thread of its own; the dialog stays live (its buttons
    // greyed) and goes on when the answer comes. A look that fails counts as the drive gone.
    m_bChecking = true;
    platform::StartOffGuiThread<Recheck>(
        this,
        [source = m_volumes, mountPoint = choice.volume.mountPoint] {
            return LookAgain(source, mountPoint);
        },
        [this, choice, formatted, then = std::move(then)](Recheck look,
                                                          std::exception_ptr failure) {
            m_bChecking = false;
            if (failure)
                look = Recheck{};
            m_lastVolumes = look.volumes;
            then(CheckStillOffered(choice, look, formatted));
        });
}

void CDriveSelectDlg::RefuseChoice(const QString& why) {
    AfxMessageBox(why, platform::PromptButtons::Ok, platform::PromptIcon::Warning);
    EnableButtons(true);
    m_searching->hide();
    m_animation->hide();
    FillDriveList();
}

void CDriveSelectDlg::EnableButtons(bool enable) {
    m_ok->setEnabled(enable);
    m_cancel->setEnabled(enable);
}

void CDriveSelectDlg::accept() {
    // While a step of an earlier OK runs (its buttons are greyed), nothing starts again.
    if (!m_cancel->isEnabled())
        return;
    const std::optional<Choice> chosen = SelectedVolume();
    if (!chosen)
        return;
    EnableButtons(false);
    CheckAgain(*chosen, false, [this, choice = *chosen](std::optional<QString> why) {
        if (why) {
            RefuseChoice(*why);
            return;
        }
        if (m_nMode == 1)
            FormatAndWipe(choice);
        else
            AskAndWipeFreeSpace(choice);
    });
}

void CDriveSelectDlg::FormatAndWipe(const Choice& choice) {
    const QString root = text(choice.volume.mountPoint);
    // The wipe after the format must be able to start, or the user would take a quick format
    // for a wipe: the wipe slot is held from here on and the free space is read before anything
    // is formatted.
    std::optional<QString> why;
    if (!m_pEngine->ReserveWipeSlot())
        why = skarvel::LoadResString(res::IDS_WIPE_RUNNING);
    else
        why = m_pEngine->WhyNoDriveWipe(root);
    if (why) {
        AfxMessageBox(skarvel::FormatResString(res::IDS_DRIVE_NOT_FORMATTED, {*why}),
                      platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        EnableButtons(true);
        reject();
        return;
    }
    // The certificate of a whole-drive wipe has its own title.
    m_pEngine->SetReportTitleFlag(true);
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : this;
    const int result = m_format(owner, root);
    if (result != FormatDriveAutomation::Formatted) {
        AfxMessageBox(res::IDS_DISK_PROCESSING_FAILED);
        QDialog::accept();
        return;
    }
    // The fill goes only onto the freshly formatted volume, mounted again where it was.
    CheckAgain(choice, true, [this, root](std::optional<QString> whyNot) {
        if (whyNot) {
            AfxMessageBox(skarvel::FormatResString(res::IDS_DRIVE_NOT_MOUNTED_AGAIN, {root}),
                          platform::PromptButtons::Ok, platform::PromptIcon::Warning);
            QDialog::accept();
            return;
        }
        StartWipe(root);
    });
}

void CDriveSelectDlg::AskAndWipeFreeSpace(const Choice& choice) {
    EnableButtons(true);
    if (AfxMessageBox(res::IDS_FREE_SPACE_WARNING, platform::PromptButtons::OkCancel,
                      platform::PromptIcon::Warning) != platform::PromptResult::Ok)
        return;
    // The question may have stood open for a while: the medium may have changed meanwhile.
    m_searching->show();
    EnableButtons(false);
    m_animation->show();
    CheckAgain(choice, false,
               [this, root = text(choice.volume.mountPoint)](std::optional<QString> why) {
                   if (why) {
                       RefuseChoice(*why);
                       return;
                   }
                   StartWipe(root);
               });
}

void CDriveSelectDlg::StartWipe(const QString& root) {
    // The wipe's own check of the volume reads the look just made.
    m_pEngine->SetVolumeSource([volumes = m_lastVolumes] { return volumes; });
    m_wipe(m_pEngine, root);
    QDialog::accept();
}

void CDriveSelectDlg::reject() {
    // While the format or the start of the wipe runs the dialog stays.
    if (!m_cancel->isEnabled())
        return;
    m_pEngine.reset();
    QDialog::reject();
}
