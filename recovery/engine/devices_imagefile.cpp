// TDevice and image files: opening one as the image device, and writing a backup image of a device.

#include "platform/base/FileIo.h"
#include "platform/base/FormatText.h"
#include "platform/base/PathText.h"
#include "platform/base/ReplacingFile.h"
#include "platform/desktop/FileDialog.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/DeviceReads.h"
#include "recovery/engine/MediumIdentity.h"
#include "recovery/engine/ScanHost.h"
#include "recovery/engine/StatusDialogModel.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/devices.h"
#include "recovery/engine/helpers.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kImageSectorSize = 512;
constexpr std::size_t kProbeBytes = 2048;
constexpr std::uint32_t kBackupChunk = 2048;
constexpr std::int64_t kBackupRefreshMs = 500;

const char* const kBackupCancelledText = "Backup cancelled.\n\nNo image was saved as %s.";

const char* const kPartitionQuestion =
    "Does this media have a partition table? (Floppy disk images and logical disk images do not "
    "have one)\n\nDetected by program: %s";

void showWarning(const QString& text) {
    ShowPromptDialog(text, TMsgDlgType::Warning, platform::PromptButtons::Ok);
}

// Checks the target path before anything is created: the file itself when it exists, else
// the folder it would be created in.
bool targetIsSafe(const std::optional<TMediumIdentity>& source, const QString& path) {
    if (!source)
        return true;
    if (QFileInfo::exists(path))
        return !PathOnMedium(*source, path);
    return !FolderOnMedium(*source, QFileInfo(path).absolutePath());
}

// The bytes of a backup of the device: every sector, but an image file's last sector only as
// far as the file goes, so that the backup of an image equals it.
std::uint64_t backupBytes(const TDevice& device) {
    const std::uint64_t sectorBytes = device.totalSec * device.bytesPerSector;
    struct stat st {};
    if (device.accessKind == TAccessKind::ImageFile && device.driveNumber >= 0 &&
        ::fstat(device.driveNumber, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::uint64_t>(st.st_size) < sectorBytes)
        return static_cast<std::uint64_t>(st.st_size);
    return sectorBytes;
}

// What the first bytes of an image say about its partition table: the text the question
// shows and whether a partition table was detected (the question's default answer).
std::pair<QString, bool> DescribeImageStart(std::span<const std::uint8_t> start, bool readFailed) {
    if (readFailed || start.size() < 512 || start[510] != 0x55 || start[511] != 0xAA)
        return {TranslateText(QStringLiteral("Invalid image")), false};
    if (start[0] == 0xEB)
        return {TranslateText(QStringLiteral("Image has no partition table")), false};
    return {TranslateText(QStringLiteral("Image is using partition table")), true};
}

}  // namespace

bool TDevice::openImageFile() {
    if (accessKind != TAccessKind::ImageFile)
        return true;

    if (driveNumber >= 0) {
        ::close(driveNumber);
        driveNumber = -1;
        totalSec = 0;
        imagePath.clear();
        // The cache must never hand out sectors of the image that was open before.
        dropFromCache(*this);
    }

    const std::optional<QString> chosen = platform::showOpenFileDialog(
        {TranslateText(QStringLiteral("Choose an image file for recovering")),
         QStringLiteral("Images (*.*)|*.*")});
    if (!chosen)
        return false;

    // Opened without blocking (a FIFO would wait for a writer), then only a regular file or a
    // block device is kept: a folder, a FIFO or a character device is no image.
    platform::FileHandle image(
        ::open(platform::nativePath(*chosen).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    const int fd = image.get();
    if (fd < 0) {
        showWarning(
            FormatText(TranslateText(QStringLiteral("Cannot open file %s")), {fmtStr(*chosen)}));
        return false;
    }
    struct stat opened {};
    const int openFlags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &opened) != 0 || (!S_ISREG(opened.st_mode) && !S_ISBLK(opened.st_mode)) ||
        openFlags < 0 || ::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK) != 0) {
        showWarning(FormatText(
            TranslateText(
                QStringLiteral("%s is not an image file. Choose a file or a drive's device file.")),
            {fmtStr(*chosen)}));
        return false;
    }
    driveNumber = image.release();
    imagePath = *chosen;
    bytesPerSector = kImageSectorSize;
    // Regular files and block devices alike: the size is where the end lies. A part sector at
    // the end counts as a sector; its missing bytes read as zeros.
    const off_t end = ::lseek(fd, 0, SEEK_END);
    totalSec =
        end > 0 ? (static_cast<std::uint64_t>(end) + bytesPerSector - 1) / bytesPerSector : 0;
    if (end > 0 && static_cast<std::uint64_t>(end) % bytesPerSector != 0)
        DebugLog(QStringLiteral("TDevice.openImageFile: %1 bytes are no whole number of "
                                "sectors; the last sector is read up to the end of the file")
                     .arg(end));

    std::vector<std::uint8_t> start(kProbeBytes);
    const std::size_t got = platform::readFullyAt(fd, start, 0);
    const bool readFailed = got < start.size() && errno != 0;
    const auto [state, detected] = DescribeImageStart(std::span(start).first(got), readFailed);
    DebugLog(QStringLiteral("TDevice.openImageFile %1: %2 sectors, %3")
                 .arg(*chosen)
                 .arg(totalSec)
                 .arg(state));

    // The default answer is what the program detected, so that Enter never contradicts it.
    const platform::PromptResult answer = ShowPromptDialog(
        FormatText(TranslateText(QString::fromUtf8(kPartitionQuestion)), {fmtStr(state)}),
        TMsgDlgType::Confirmation, platform::PromptButtons::YesNo, 0,
        detected ? platform::PromptResult::Yes : platform::PromptResult::No);
    partitionTable = answer == platform::PromptResult::Yes ? 1 : 0;
    return !readFailed;
}

bool TDevice::saveImage(const QString& filePath) {
    DebugLog(QStringLiteral("TDevice.saveImage ") + filePath);
    // The image must never replace or land on what it is read from.
    const std::optional<TMediumIdentity> source = MediumIdentityOf(*this);
    const QString refusal = FormatText(
        TranslateText(QStringLiteral(
            "Cannot save the media into %s: that file is the media itself or lies on it.")),
        {fmtStr(filePath)});
    if (!targetIsSafe(source, filePath)) {
        DebugLog(QStringLiteral("TDevice.saveImage refused: %1 is the source or lies on it")
                     .arg(filePath));
        showWarning(refusal);
        return false;
    }

    if (QFileInfo::exists(filePath) &&
        ShowPromptDialog(FormatText(TranslateText(QStringLiteral("Overwrite existing file %s ?")),
                                    {fmtStr(filePath)}),
                         TMsgDlgType::Confirmation,
                         platform::PromptButtons::YesNo) != platform::PromptResult::Yes)
        return false;

    StatusDialog->SetStatus(
        TranslateText(QStringLiteral("Creating backup...")),
        TranslateText(QStringLiteral("Please wait while saving media to image file...")), QString(),
        QString(), QString(), true, true, false);
    StatusDialog->ProgressMax = static_cast<std::int64_t>(
        std::min<std::uint64_t>(totalSec, std::numeric_limits<std::int64_t>::max()));
    StatusDialog->ProgressStep = 1;
    StatusDialog->RefreshInterval = kBackupRefreshMs;
    TStatusDialog::ShownScope shown(*StatusDialog);

    if (bytesPerSector == 0)
        return false;
    std::vector<std::uint8_t> buffer(std::size_t{kBackupChunk} * bytesPerSector);
    const QString cannotCreate =
        FormatText(TranslateText(QStringLiteral("Cannot create file %s")), {fmtStr(filePath)});
    // Only a file is replaced (a link at the name is replaced itself, never followed): a
    // device node, a pipe or a folder of that name is no image file.
    struct stat existing {};
    if (::lstat(platform::nativePath(filePath).constData(), &existing) == 0 &&
        !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        DebugLog(QStringLiteral("TDevice.saveImage refused: %1 is not a file").arg(filePath));
        showWarning(cannotCreate);
        return false;
    }
    // Written under a temporary name beside the target and renamed over it once complete: a
    // backup that fails or is cancelled leaves the file it was to replace as it was.
    platform::ReplacingFile out(platform::nativePath(filePath).toStdString());
    struct stat opened {};
    if (out.fd() >= 0 && ::fstat(out.fd(), &opened) == 0 && source &&
        OverwritesMedium(*source, opened)) {
        showWarning(refusal);
        return false;
    }
    if (out.fd() < 0) {
        DebugLog(QStringLiteral("TDevice.saveImage: cannot create a file beside %1: %2")
                     .arg(filePath, QString::fromLocal8Bit(std::strerror(out.error()))));
        showWarning(cannotCreate);
        return false;
    }

    const QString writeError =
        FormatText(TranslateText(QStringLiteral("Error writing to file %s")), {fmtStr(filePath)});
    const std::uint64_t imageBytes = backupBytes(*this);
    std::uint64_t written = 0;
    bool ok = true;
    bool stopped = false;  // by the user: Cancel, or Abort on a read error
    std::uint64_t sector = 0;
    while (sector < totalSec) {
        if (StatusDialog->Poll())
            scanHost().PumpMessages();
        const auto chunk =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kBackupChunk, totalSec - sector));
        const std::size_t bytes = std::size_t{chunk} * bytesPerSector;
        ok = readSectors(*this, sector, chunk, std::span(buffer).first(bytes), true);
        stopped = !ok;
        const auto keep =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes, imageBytes - written));
        if (ok && !platform::writeAll(out.fd(), buffer.data(), keep)) {
            DebugLog(QStringLiteral("TDevice.saveImage: writing %1 failed: %2")
                         .arg(filePath, QString::fromLocal8Bit(std::strerror(errno))));
            showWarning(writeError);
            ok = false;
        }
        written += keep;
        StatusDialog->StepBy(chunk);
        if (!ok)
            break;
        sector += chunk;
        if (StatusDialog->Cancelled && sector < totalSec) {
            // The file holds only the part saved so far: that is no backup of the media.
            DebugLog(QStringLiteral("TDevice.saveImage cancelled after %1 of %2 sectors")
                         .arg(sector)
                         .arg(totalSec));
            ok = false;
            stopped = true;
            break;
        }
    }
    if (ok && !out.commit()) {
        DebugLog(QStringLiteral("TDevice.saveImage: completing %1 failed: %2")
                     .arg(filePath, QString::fromLocal8Bit(std::strerror(out.error()))));
        showWarning(writeError);
        ok = false;
    }
    if (stopped)
        ShowPromptDialog(
            FormatText(TranslateText(QString::fromUtf8(kBackupCancelledText)), {fmtStr(filePath)}),
            TMsgDlgType::Information, platform::PromptButtons::Ok);
    DebugLog(QStringLiteral("TDevice.saveImage done"));
    return ok;
}
