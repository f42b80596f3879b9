#include "recovery/engine/rawfs.h"

#include "carving/filsigdb.h"
#include "carving/imagedet.h"
#include "platform/base/FormatText.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/DeviceReads.h"
#include "recovery/engine/RawFile.h"
#include "recovery/engine/ScanHost.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/devices.h"

#include <algorithm>

std::int64_t sizeCapOf(int scanMode) {
    switch (scanMode) {
        case static_cast<int>(ScanMode::RecoverPhotos):
            return kPhotoSizeCap;
        case static_cast<int>(ScanMode::RecoverVideos):
            return kVideoSizeCap;
        case static_cast<int>(ScanMode::RecoverFiles):
            return kFileSizeCap;
        default:
            return 0;
    }
}

QString safeExtension(const QString& extension) {
    QString safe;
    safe.reserve(extension.size());
    for (const QChar c : extension) {
        const char16_t u = c.unicode();
        if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            safe.append(c);
    }
    return safe;
}

QString rawFileName(std::uint32_t number, const QString& type) {
    QString name = FormatText(QStringLiteral("Raw%.5d"), {fmtUInt(number)});
    const QString ext = safeExtension(type);
    if (!ext.isEmpty())
        name += QLatin1Char('.') + ext;
    return name;
}

TRawdrive::TRawdrive(TDevice* device, std::uint64_t sectorOffset)
    : TCustomDrive(device, sectorOffset),
      detector_(std::make_unique<TImageDetection>(TranslateText)) {}

TRawdrive::~TRawdrive() = default;

bool TRawdrive::readVolumeSectors(std::uint64_t sector, std::uint16_t count, bool showErrors,
                                  std::span<std::uint8_t> dest) {
    return readSectors(*device(), sector + sectorOffset(), count, dest, showErrors);
}

bool TRawdrive::mount() {
    return true;
}

void TRawdrive::scanDirectories() {}

void TRawdrive::beginScan() {
    foundCount_ = 0;
    currentFile_ = nullptr;
    currentCap_ = 0;
    lastExamined_ = 0;
    carver_.reset();
    const std::uint32_t sectorBytes = device()->bytesPerSector;
    const std::uint64_t sectors = device()->totalSec - std::min(sectorOffset(), device()->totalSec);
    overlapLeft_ = sectors * sectorBytes;
    const MediumReader medium = mediumBySectors(
        sectorBytes, sectors,
        [this](std::uint64_t first, std::uint32_t count, std::span<std::uint8_t> into) {
            return readSectors(*device(), first + sectorOffset(), count, into, false) ? count : 0u;
        });
    carver_.setMedium(medium);
    detector_->setMedium(medium);
}

void TRawdrive::endScan(TStatusDialog* /*progress*/) {
    if (currentFile_ != nullptr && currentFile_->size == 0) {
        const std::uint64_t sectors = lastExamined_ - currentFile_->startSector + 1;
        const auto length = static_cast<std::int64_t>(sectors * device()->bytesPerSector);
        currentFile_->size = currentCap_ > 0 ? std::min(length, currentCap_) : length;
    }
    // The file belongs to the scan host, which may free it once the session ends.
    currentFile_ = nullptr;
}

void TRawdrive::examineSector(std::uint64_t sector, std::span<const std::uint8_t> data,
                              int scanMode) {
    if (scanMode == static_cast<int>(ScanMode::RecoverPhotos) ||
        scanMode == static_cast<int>(ScanMode::RecoverVideos)) {
        const QString type = detector_->classify(sector * device()->bytesPerSector, data, scanMode);
        if (!type.isEmpty())
            openFile(sector, type, std::min(detector_->foundLength(), sizeCapOf(scanMode)),
                     scanMode);
    } else if (scanMode == static_cast<int>(ScanMode::RecoverFiles)) {
        if (const TFileSigDataBase* db = scanHost().FileSigDb()) {
            const std::uint64_t sectorBytes = device()->bytesPerSector;
            const SignatureCarver::Hit hit = carver_.examine(*db, sector * sectorBytes, data);
            if (hit.sig != nullptr)
                openFile(sector, QString::fromLatin1(hit.sig->extension), hit.size, scanMode);
            // A file without a length ends where its structure shows it ends (a movie's atoms).
            if (currentFile_ != nullptr && currentFile_->size == 0) {
                const std::uint64_t start = currentFile_->startSector * sectorBytes;
                if (const std::uint64_t end = carver_.fileEnd(start); end > start)
                    currentFile_->size = static_cast<std::int64_t>(end - start);
            }
        }
    }
    lastExamined_ = sector;
}

void TRawdrive::openFile(std::uint64_t sector, const QString& type, std::int64_t size,
                         int scanMode) {
    const std::uint64_t sectorBytes = device()->bytesPerSector;
    ++foundCount_;
    auto file = std::make_unique<TRawFile>();
    file->startSector = sector;
    file->drive = this;
    file->name = rawFileName(foundCount_, type);
    // A size read from header fields can say anything: the file never reaches past the end of
    // the device.
    const std::uint64_t deviceSector = sector + sectorOffset();
    const std::uint64_t room =
        deviceSector < device()->totalSec ? (device()->totalSec - deviceSector) * sectorBytes : 0;
    file->size = static_cast<std::int64_t>(
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)), room));

    TRawFile* opened = file.get();
    scanHost().addFile(std::move(file));

    if (currentFile_ != nullptr) {
        const auto length =
            static_cast<std::int64_t>((sector - currentFile_->startSector) * sectorBytes);
        if (currentFile_->size == 0) {
            currentFile_->size = currentCap_ > 0 ? std::min(length, currentCap_) : length;
        } else if (currentFile_->size > length) {
            // A known length that reaches over the new file: kept while the scan's overlaps
            // stay within one size of the volume.
            const auto overlap = static_cast<std::uint64_t>(currentFile_->size - length);
            if (overlap <= overlapLeft_) {
                overlapLeft_ -= overlap;
            } else {
                DebugLog(QStringLiteral("TRawdrive: %1 ends at the next file, sector %2")
                             .arg(currentFile_->name)
                             .arg(sector));
                currentFile_->size = length;
            }
        }
    }
    currentFile_ = opened;
    currentCap_ = sizeCapOf(scanMode);
}
