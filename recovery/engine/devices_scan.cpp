// TDevice: mounting, the full scan of a device and the recovery of the found files into a folder.

#include "carving/filsigdb.h"
#include "carving/imagedet.h"
#include "platform/base/FormatText.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/DeviceReads.h"
#include "recovery/engine/RecoveredCopy.h"
#include "recovery/engine/RecoveredCopyFailures.h"
#include "recovery/engine/ScanHost.h"
#include "recovery/engine/StatusDialogModel.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/devices.h"
#include "recovery/engine/helpers.h"
#include "recovery/engine/rawfs.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr std::uint64_t kMaxBatchSectors = 2048;
constexpr std::uint64_t kLookAheadSectors = 64;
constexpr std::int64_t kScanRefreshMs = 500;
// Sectors examined between two polls of the progress window.
constexpr std::uint64_t kPollStride = 64;

const char* const kScanCancelledText = SourceText(
    "Scan cancelled.\n\n$productnameshort$ was in the process of searching for recoverable "
    "files. Since the scan was terminated by the user the entire drive was not searched, there "
    "may be additional files available for recovery.");
const char* const kReadingCancelledText = SourceText(
    "Reading cancelled.\n\n$productnameshort$ was in the process of recovering files. Since the "
    "scan was terminated by the user the entire drive was not recovered, there may be "
    "additional files available for recovery.");

// Puts the device's cache setting back when the scan ends, however it ends.
class CacheSetting {
public:
    CacheSetting(TDevice& device, bool value)
        : device_(device), old_(setCacheAllowed(device, value)) {}
    ~CacheSetting() { setCacheAllowed(device_, old_); }
    CacheSetting(const CacheSetting&) = delete;
    CacheSetting& operator=(const CacheSetting&) = delete;

private:
    TDevice& device_;
    bool old_;
};

void pollProgress() {
    if (StatusDialog->Poll())
        scanHost().PumpMessages();
}

void showInformation(const char* text) {
    ShowPromptDialog(TranslateText(QString::fromUtf8(text)), TMsgDlgType::Information,
                     platform::PromptButtons::Ok);
}

// Types a copy (compound documents; in photo mode true size and type) and gives it its
// new name.
void finishCopy(TCustomFile& file, const QString& folder, int scanMode, std::size_t i,
                TImageDetection& detector) {
    const QString copy = recoveredCopyPath(folder, file.name);
    QString newExtension;
    const QString stem = StripFileExt(file.name);
    if (file.name.mid(stem.size()) == QLatin1String(".MOF")) {
        DebugLog(QStringLiteral("detectStorageFile %1").arg(i));
        QString extension;
        const TFileSigDataBase* db = scanHost().FileSigDb();
        if (db != nullptr && db->detectStorageFile(copy, extension))
            newExtension = extension;
    }
    if (scanMode == static_cast<int>(ScanMode::RecoverPhotos)) {
        DebugLog(QStringLiteral("finishfile %1").arg(i));
        detector.finishFile(copy);
        if (!detector.newExtension().isEmpty())
            newExtension = detector.newExtension();
    }
    if (!newExtension.isEmpty())
        renameRecoveredCopy(file, folder, newExtension, i);
}

}  // namespace

void TDevice::mountFileSystem() {
    LoggedCall log(QStringLiteral("TDevice.mountFileSystem"));
    measureSpeed(*this);
    rawDrive->mount();
}

void TDevice::fullScan(int scanMode) {
    LoggedCall log(QStringLiteral("TDevice.fullScan"));
    if (bytesPerSector == 0) {
        DebugLog(QStringLiteral("TDevice.fullScan: %1 has no sector size").arg(name));
        return;
    }
    const std::uint64_t total = totalSec;
    const std::size_t sectorBytes = bytesPerSector;
    const std::uint64_t n =
        std::min<std::uint64_t>(std::max<std::uint32_t>(readAhead, 1), kMaxBatchSectors);
    std::vector<std::uint8_t> buffer((n + kLookAheadSectors) * sectorBytes);
    CacheSetting cacheOff(*this, false);

    StatusDialog->SetStatus(
        TranslateText(QStringLiteral("Scanning...")),
        TranslateText(QStringLiteral("Please wait while scanning media for lost files...")),
        QString(), QString(), QString(), true, true, true);
    StatusDialog->ProgressMax = static_cast<std::int64_t>(
        std::min<std::uint64_t>(total, std::numeric_limits<std::int64_t>::max()));
    StatusDialog->ProgressStep = 1;
    StatusDialog->RefreshInterval = kScanRefreshMs;
    TStatusDialog::ShownScope shown(*StatusDialog);
    scanHost().PumpMessages();

    TRawdrive& volume = *rawDrive;
    volume.beginScan();

    // The buffer holds the sectors from i on: each batch examines up to n of them, every one
    // with the 64 sectors from its start behind it. The 64 sectors after a batch are carried to
    // the buffer start, so that no sector is read twice.
    std::uint64_t i = 0;
    bool readOk = true;
    bool cancelled = false;
    do {
        const bool last = i + kLookAheadSectors + n > total;
        const std::uint64_t count = last ? total - i : n;
        std::uint64_t readFrom = 0;
        std::uint64_t readCount = 0;
        std::size_t readAt = 0;
        if (i == 0) {
            readCount = last ? total : n + kLookAheadSectors;
        } else if (total > i + kLookAheadSectors) {
            readFrom = i + kLookAheadSectors;
            readCount = std::min(n, total - readFrom);
            readAt = kLookAheadSectors * sectorBytes;
        }
        if (readCount > 0) {
            readOk = readSectors(*this, readFrom, static_cast<std::uint32_t>(readCount),
                                 std::span(buffer).subspan(readAt, readCount * sectorBytes), true);
            if (!readOk)
                break;
        }

        // The progress window is polled and stepped once per run of sectors: reading the clock
        // for every sector would cost more than examining it. Cancel can only be pressed while
        // messages run, which happens in a poll, so it is still seen after the current sector.
        std::uint64_t k = 0;
        std::uint64_t unstepped = 0;
        for (; k < count; ++k) {
            if (k % kPollStride == 0) {
                if (unstepped > 0)
                    StatusDialog->StepBy(static_cast<std::int64_t>(unstepped));
                unstepped = 0;
                pollProgress();
            }
            const std::uint64_t sector = i + k;
            const std::uint64_t available = std::min(kLookAheadSectors, total - sector);
            volume.examineSector(sector,
                                 std::span<const std::uint8_t>(buffer).subspan(
                                     k * sectorBytes, available * sectorBytes),
                                 scanMode);
            if (StatusDialog->Cancelled) {
                showInformation(kScanCancelledText);
                cancelled = true;
                ++k;
                break;
            }
            ++unstepped;
        }
        if (unstepped > 0)
            StatusDialog->StepBy(static_cast<std::int64_t>(unstepped));
        i += k;

        if (!cancelled && i < total) {
            const std::uint64_t carried = std::min(kLookAheadSectors, total - i);
            std::memmove(buffer.data(), buffer.data() + count * sectorBytes, carried * sectorBytes);
        }
    } while (readOk && i < total && !cancelled);

    volume.endScan(StatusDialog);
}

void TDevice::recoverFiles(const std::vector<TCustomFile*>& files, const QString& folder,
                           int scanMode) {
    DebugLog(QStringLiteral("TDevice.recoverFiles"));
    std::int64_t total = 0;
    for (const TCustomFile* file : files) {
        if (file != nullptr && __builtin_add_overflow(total, file->size, &total))
            total = std::numeric_limits<std::int64_t>::max();
    }

    StatusDialog->SetStatus(TranslateText(QStringLiteral("Reading...")),
                            TranslateText(QStringLiteral("Please wait while reading lost files.")),
                            QString(), QString(), QString(), true, true, false);
    StatusDialog->ProgressMax = total;
    StatusDialog->RefreshInterval = 0;
    StatusDialog->ProgressStep = 1;
    {
        struct HideLogged {
            ~HideLogged() {
                DebugLog(QStringLiteral("TDevice.recoverFiles => StatusDialog.Hide"));
                StatusDialog->Hide();
            }
        } hide;
        StatusDialog->Show();
        scanHost().PumpMessages();
        DebugLog(QStringLiteral("destpath ") + folder);

        // Failed and cut copies are reported once for the run; every file remembers whether its
        // copy failed, and only a copy that holds the file (whole, or its start when the work
        // folder stopped taking writes) is typed and renamed.
        TRecoveredCopyFailures failures;
        std::size_t i = 0;
        for (; i < files.size(); ++i) {
            TCustomFile* file = files[i];
            if (file == nullptr)
                continue;
            StatusDialog->UpdateStatus(
                QString(), QString(),
                FormatText(TranslateText(QStringLiteral("File: %s")), {fmtStr(file->name)}),
                QString(), QString());
            DebugLog(FormatText(QStringLiteral("Saveto %d  %s size=%d"),
                                {fmtUInt(i), fmtStr(file->name), fmtInt(file->size)}));
            if (file->saveTo(folder, StatusDialog)) {
                file->copyFailure.clear();
                finishCopy(*file, folder, scanMode, i, rawDrive->detector());
            } else if (file->copyFailure.isEmpty()) {
                file->copyFailure = TranslateText(QStringLiteral("The copy is incomplete."));
            }

            if (StatusDialog->Cancelled) {
                showInformation(kReadingCancelledText);
                ++i;
                break;
            }
        }
        // Files that a cancel left without a copy.
        for (; i < files.size(); ++i)
            if (files[i] != nullptr)
                files[i]->copyFailure = TranslateText(
                    QStringLiteral("Reading was cancelled before this file was copied."));
        failures.finish();
    }
    DebugLog(QStringLiteral("TDevice.recoverFiles done"));
}
