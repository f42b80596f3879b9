/*
 * Runs the format of one volume from a fixed-size window: the user picks the file system,
 * allocation size, label and quick option, confirms, and the format then runs on a worker thread.
 * RunFormat resolves the source, builds the tool's command, locks the volume at its mount point,
 * checks that the lock holds the same source, runs the tool while the lock is handed over, and
 * unlocks. Unlock failure after a good format is reported as formatted but not mounted. The worker
 * posts its outcome to OnFormatEnded on the GUI thread, which joins the thread and frees the
 * controls. While a format runs, Start and Close do nothing, and the dialog ends Accepted only
 * when the last format succeeded.
 */
#include "wiper/app/drive/CFormatDlg.h"

#include "platform/devices/VolumeLock.h"
#include "wiper/app/browser/FolderListing.h"
#include "wiper/app/drive/FormatCommand.h"
#include "wiper/engine/volumes/MediumUseText.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace res = skarvel::res;

constexpr int kWindowWidth = 300;
constexpr int kWindowHeight = 420;
// Volumes above this size default to FAT32 when their file system is not one of the three offered;
// a 16 MiB card formatted as ext4 gets FAT.
constexpr std::uint64_t kSmallestFat32 = 32ull * 1024 * 1024;

struct FormatOutcome {
    bool ok = false;
    QString error;
};

// Locks the volume, formats its source and mounts it again; on the format thread.
FormatOutcome RunFormat(const CFormatDlg::Volume& volume, FormatRequest request) {
    // Resolves links so that the command and the comparison with the lock's source both use the
    // same resolved path.
    request.source = QFileInfo(volume.source).canonicalFilePath();
    const FormatCommand command = BuildFormatCommand(request);
    if (!command.error.isEmpty())
        return {false, command.error};
    // An empty path means the tool was not found, and the message names the program that was
    // looked for.
    const QString program = FormatToolPath(command.program);
    if (program.isEmpty())
        return {false,
                skarvel::FormatResString(skarvel::res::IDS_FORMAT_TOOL_MISSING, {command.program})};
    platform::VolumeLock lock;
    if (!lock.Lock(volume.mountPoint))
        return {false, VolumeLockErrorText(lock)};
    // The mount point may now be served by another source, such as another card in the same
    // reader; the lock is released and nothing is formatted.
    if (lock.Source() != request.source) {
        const QString error = skarvel::FormatResString(skarvel::res::IDS_FORMAT_SOURCE_CHANGED,
                                                       {volume.mountPoint, volume.source});
        lock.Unlock();
        return {false, error};
    }
    bool toolOk = false;
    QString toolOutput;
    // The tool's result is kept in toolOk apart from held, so that a failed tool is reported first
    // and a lock error is reported only when the tool succeeded.
    const bool held = lock.HandOver([&] {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        // With no input the tool cannot stop to wait for an answer, and both waits have no
        // timeout.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, command.args);
        if (!process.waitForStarted(-1)) {
            toolOutput = process.errorString();
            return false;
        }
        process.waitForFinished(-1);
        toolOutput = QString::fromLocal8Bit(process.readAll()).trimmed();
        // Only a normal exit with code 0 counts; a crash or a nonzero code is a failure whose
        // merged output goes into the message.
        toolOk = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        return toolOk;
    });
    QString error;
    if (!toolOk)
        error =
            toolOutput.isEmpty()
                ? skarvel::FormatResString(skarvel::res::IDS_FORMAT_TOOL_FAILED, {command.program})
                : skarvel::FormatResString(skarvel::res::IDS_FORMAT_TOOL_FAILED_SAYING,
                                           {command.program, toolOutput});
    else if (!held)
        error = VolumeLockErrorText(lock);
    // Unlock always runs, even after a failure; its own failure is reported only when nothing
    // failed before it.
    const bool unlocked = lock.Unlock();
    if (error.isEmpty() && !unlocked)
        error = skarvel::FormatResString(skarvel::res::IDS_FORMATTED_NOT_MOUNTED,
                                         {VolumeLockErrorText(lock)});
    return {error.isEmpty(), error};
}

}  // namespace

// A block device gets its size and sector size from the kernel, and a regular file (an image) gets
// its file size and 512-byte sectors. Any other kind, or a failed open, stat or ioctl, returns
// false, though the size fields may already have been written.
bool CFormatDlg::ReadSourceFacts(Volume& volume) {
    const int fd = ::open(volume.source.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && S_ISBLK(st.st_mode)) {
        std::uint64_t bytes = 0;
        int sector = 0;
        ok = ::ioctl(fd, BLKGETSIZE64, &bytes) == 0 && ::ioctl(fd, BLKSSZGET, &sector) == 0 &&
             sector > 0;
        volume.bytes = bytes;
        volume.sectorSize = static_cast<std::uint32_t>(sector);
    } else if (ok) {
        ok = S_ISREG(st.st_mode);
        volume.bytes = static_cast<std::uint64_t>(st.st_size);
        volume.sectorSize = 512;
    }
    ::close(fd);
    return ok;
}

// FAT, FAT32 and NTFS are kept as they are, and any other file system is chosen by size.
QString CFormatDlg::FileSystemToFormat(const Volume& volume) {
    if (volume.fileSystem == QLatin1String("FAT") || volume.fileSystem == QLatin1String("FAT32") ||
        volume.fileSystem == QLatin1String("NTFS"))
        return volume.fileSystem;
    return volume.bytes > kSmallestFat32 ? QStringLiteral("FAT32") : QStringLiteral("FAT");
}

CFormatDlg::CFormatDlg(QWidget* parent, Volume volume)
    : CDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_volume(std::move(volume)) {
    setObjectName(QStringLiteral("formatDialog"));
    setWindowTitle(skarvel::FormatResString(res::IDS_FORMAT_TITLE, {m_volume.displayName}));
    setFixedSize(kWindowWidth, kWindowHeight);

    auto* form = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    int row = 0;
    // Each field sits below its label in one column, so row advances by two per field.
    auto addField = [&](const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setBuddy(field);
        fields->addWidget(label, row++, 0);
        fields->addWidget(field, row++, 0);
    };
    m_pCapacity = new QComboBox(this);
    m_pCapacity->setObjectName(QStringLiteral("capacity"));
    // Capacity is the volume's one size, listed only to be seen.
    m_pCapacity->addItem(VolumeSizeText(m_volume.bytes));
    addField(skarvel::LoadResString(res::IDS_FORMAT_CAPACITY), m_pCapacity);

    m_pFileSystem = new QComboBox(this);
    m_pFileSystem->setObjectName(QStringLiteral("fileSystem"));
    m_pFileSystem->addItems(
        {QStringLiteral("FAT"), QStringLiteral("FAT32"), QStringLiteral("NTFS")});
    m_pFileSystem->setCurrentIndex(m_pFileSystem->findText(FileSystemToFormat(m_volume)));
    addField(skarvel::LoadResString(res::IDS_FORMAT_FILE_SYSTEM), m_pFileSystem);

    m_pAllocation = new QComboBox(this);
    m_pAllocation->setObjectName(QStringLiteral("allocationSize"));
    m_pAllocation->addItem(skarvel::LoadResString(res::IDS_FORMAT_DEFAULT_ALLOCATION), 0);
    // Sizes double from 512 to 65536, skipping any below the sector size; with 4096-byte sectors
    // the list is the default (data 0) then 4 KB through 64 KB.
    for (int bytes = 512; bytes <= 65536; bytes *= 2)
        if (static_cast<std::uint32_t>(bytes) >= m_volume.sectorSize)
            m_pAllocation->addItem(
                bytes < 1024
                    ? skarvel::FormatResString(res::IDS_FORMAT_BYTES, {QString::number(bytes)})
                    : skarvel::FormatResString(res::IDS_FORMAT_KILOBYTES,
                                               {QString::number(bytes / 1024)}),
                bytes);
    addField(skarvel::LoadResString(res::IDS_FORMAT_ALLOCATION), m_pAllocation);

    m_pLabel = new QLineEdit(m_volume.label, this);
    m_pLabel->setObjectName(QStringLiteral("volumeLabel"));
    m_pLabel->setMaxLength(11);
    addField(skarvel::LoadResString(res::IDS_FORMAT_LABEL), m_pLabel);
    form->addLayout(fields);

    auto* options = new QGroupBox(skarvel::LoadResString(res::IDS_FORMAT_OPTIONS), this);
    options->setObjectName(QStringLiteral("formatOptions"));
    auto* optionsLayout = new QVBoxLayout(options);
    m_pQuick = new QCheckBox(skarvel::LoadResString(res::IDS_FORMAT_QUICK), options);
    m_pQuick->setObjectName(QStringLiteral("quickFormat"));
    optionsLayout->addWidget(m_pQuick);
    form->addWidget(options);
    form->addStretch(1);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName(QStringLiteral("progress"));
    // A range of 0 to 1 at value 0 shows an empty bar; a range of 0 to 0 below turns it into a
    // busy indicator.
    m_pProgress->setRange(0, 1);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    form->addWidget(m_pProgress);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_pStart = new QPushButton(skarvel::LoadResString(res::IDS_FORMAT_START), this);
    m_pStart->setObjectName(QStringLiteral("start"));
    m_pClose = new QPushButton(skarvel::LoadResString(res::IDS_FORMAT_CLOSE), this);
    m_pClose->setObjectName(QStringLiteral("close"));
    buttons->addWidget(m_pStart);
    buttons->addWidget(m_pClose);
    form->addLayout(buttons);

    connect(m_pStart, &QPushButton::clicked, this, &CFormatDlg::OnStart);
    connect(m_pClose, &QPushButton::clicked, this, &CFormatDlg::reject);
}

// Waits for a running format so the worker never outlives the dialog it posts to.
CFormatDlg::~CFormatDlg() {
    if (m_worker.joinable())
        m_worker.join();
}

// Closing is ignored while the format runs, and a dialog closed after a good format still reports
// Accepted.
void CFormatDlg::reject() {
    if (m_bRunning)
        return;
    done(m_bFormatted ? QDialog::Accepted : QDialog::Rejected);
}

void CFormatDlg::OnStart() {
    if (m_bRunning)
        return;
    // startPressed is emitted before the confirmation, so it fires even when the user then
    // cancels.
    Q_EMIT startPressed();
    m_pStart->setEnabled(false);
    QMessageBox confirm(QMessageBox::Warning, windowTitle(),
                        skarvel::LoadResString(res::IDS_FORMAT_CONFIRM),
                        QMessageBox::Ok | QMessageBox::Cancel, this);
    confirm.setObjectName(QStringLiteral("formatConfirm"));
    confirm.setDefaultButton(QMessageBox::Cancel);
    if (confirm.exec() != QMessageBox::Ok) {
        m_pStart->setEnabled(true);
        return;
    }
    FormatRequest request;
    request.fileSystem = m_pFileSystem->currentText();
    request.volumeBytes = m_volume.bytes;
    request.sectorSize = m_volume.sectorSize;
    // The default entry carries 0 as its allocation size.
    request.allocationBytes = m_pAllocation->currentData().toUInt();
    request.label = m_pLabel->text();
    request.quick = m_pQuick->isChecked();
    m_bRunning = true;
    m_bFormatted = false;
    m_strError.clear();
    m_pClose->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(m_pFileSystem), static_cast<QWidget*>(m_pAllocation),
                       static_cast<QWidget*>(m_pLabel), static_cast<QWidget*>(m_pQuick)})
        w->setEnabled(false);
    m_pProgress->setRange(0, 0);
    // OnFormatEnded already joined the last worker, so this only guards against assigning over a
    // thread that is still joinable.
    if (m_worker.joinable())
        m_worker.join();
    // The thread works on copies of the volume and the request, never on the widgets, and the
    // queued call runs OnFormatEnded on the GUI thread.
    m_worker = std::thread([this, volume = m_volume, request] {
        const FormatOutcome outcome = RunFormat(volume, request);
        QMetaObject::invokeMethod(
            this, [this, outcome] { OnFormatEnded(outcome.ok, outcome.error); },
            Qt::QueuedConnection);
    });
}

void CFormatDlg::OnFormatEnded(bool ok, const QString& error) {
    // The worker has posted its outcome as its last step, so this join returns once that thread
    // has finished.
    m_worker.join();
    m_bRunning = false;
    m_bFormatted = ok;
    m_strError = error;
    m_pProgress->setRange(0, 1);
    m_pProgress->setValue(ok ? 1 : 0);
    if (ok) {
        QMessageBox done(QMessageBox::Information, windowTitle(),
                         skarvel::LoadResString(res::IDS_FORMAT_COMPLETE), QMessageBox::Ok, this);
        done.setObjectName(QStringLiteral("formatComplete"));
        done.exec();
    } else {
        QMessageBox failed(QMessageBox::Warning, windowTitle(),
                           skarvel::FormatResString(res::IDS_FORMAT_FAILED, {error}),
                           QMessageBox::Ok, this);
        failed.setObjectName(QStringLiteral("formatError"));
        failed.exec();
    }
    // Capacity was never disabled, and Start comes back even after success so the volume can be
    // formatted again.
    for (QWidget* w : {static_cast<QWidget*>(m_pFileSystem), static_cast<QWidget*>(m_pAllocation),
                       static_cast<QWidget*>(m_pLabel), static_cast<QWidget*>(m_pQuick)})
        w->setEnabled(true);
    m_pClose->setEnabled(true);
    m_pStart->setEnabled(true);
}
