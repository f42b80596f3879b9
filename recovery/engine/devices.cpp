#include "recovery/engine/devices.h"

#include "platform/base/FormatText.h"
#include "platform/devices/DeviceNamespace.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/DeviceReads.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/pdiskio.h"
#include "recovery/engine/rawfs.h"

#include <unistd.h>

namespace {

constexpr std::uint64_t kDefaultSectorCount = 358400;
constexpr std::uint32_t kDefaultSectorSize = 512;

TMediaKind mediaKindOfDriveType(platform::DriveType type) {
    switch (type) {
        case platform::DriveType::Removable:
            return TMediaKind::Removable;
        case platform::DriveType::Fixed:
            return TMediaKind::Fixed;
        case platform::DriveType::Remote:
            return TMediaKind::Remote;
        case platform::DriveType::CdRom:
            return TMediaKind::CdRom;
        case platform::DriveType::RamDisk:
            return TMediaKind::RamDisk;
        default:
            return TMediaKind::Unknown;
    }
}

QChar letterOf(int letterNumber) {
    return QChar('A' + letterNumber - 1);
}

// Sector count, size and removable flag from a geometry answer, with the defaults for
// answers that leave them out.
void takeGeometry(TDevice& device, const DriveGeometry& geometry) {
    device.totalSec = geometry.totalSectors != 0 ? geometry.totalSectors : kDefaultSectorCount;
    device.bytesPerSector =
        geometry.bytesPerSector != 0 ? geometry.bytesPerSector : kDefaultSectorSize;
    if (geometry.removable & 1)
        device.flags |= 1;
}

}  // namespace

TDevice::TDevice() : rawDrive(std::make_unique<TRawdrive>(this, 0)) {
    DebugLog("TDevice.create");
}

TDevice::~TDevice() {
    DebugLog("TDevice.Destroy");
    if (accessKind == TAccessKind::ImageFile && driveNumber >= 0) {
        ::close(driveNumber);
        driveNumber = -1;
    }
    dropFromCache(*this);
}

TDeviceList::TDeviceList() {
    DebugLog("TDeviceList.create");
}

TDeviceList::~TDeviceList() {
    DebugLog("TDeviceList.destroy");
    clear();
}

void TDeviceList::clear() {
    devices_.clear();
}

int TDeviceList::count() const {
    return static_cast<int>(devices_.size());
}

TDevice* TDeviceList::getDevice(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return devices_[static_cast<std::size_t>(index)].get();
}

void TDeviceList::detect() {
    // Drive letters first.
    for (int letter = 1; letter <= 26; ++letter) {
        DriveGeometry geometry;
        if (!GetLogicalDriveGeometry(letter, geometry))
            continue;
        auto device = std::make_unique<TDevice>();
        device->accessKind = TAccessKind::DriveLetter;
        device->driveNumber = letter;
        device->partitionTable = 0;
        const std::string root = std::string(1, static_cast<char>('A' + letter - 1)) + ":\\";
        device->mediaKind = mediaKindOfDriveType(platform::deviceNamespace().driveType(root));
        takeGeometry(*device, geometry);
        devices_.push_back(std::move(device));
        devices_.back()->name = describe(count() - 1, true);
    }

    // Then physical drives, each media kind with its own running number.
    std::uint16_t counters[4] = {0, 0, 0, 0};
    for (int number = 0; number <= 255; ++number) {
        DriveGeometry geometry;
        if (!GetPhysicalDriveGeometry(number, geometry))
            continue;
        auto device = std::make_unique<TDevice>();
        device->accessKind = TAccessKind::PhysicalDrive;
        device->driveNumber = number;
        device->partitionTable = geometry.mediaKind == kGeoFloppy ? 0 : 1;
        if (geometry.mediaKind >= kGeoUnknown && geometry.mediaKind <= kGeoFixed) {
            device->mediaKind = static_cast<TMediaKind>(geometry.mediaKind);
            device->kindIndex = ++counters[geometry.mediaKind];
        } else {
            device->mediaKind = TMediaKind::Unknown;
            device->kindIndex = 0;
        }
        takeGeometry(*device, geometry);
        devices_.push_back(std::move(device));
        devices_.back()->name = describe(count() - 1, true);
    }

    // Last, the entry that stands for an image file chosen later.
    auto image = std::make_unique<TDevice>();
    image->accessKind = TAccessKind::ImageFile;
    image->driveNumber = -1;
    image->mediaKind = TMediaKind::Removable;
    image->bytesPerSector = 512;
    image->flags = 0;
    image->totalSec = 0;
    image->partitionTable = 0;
    devices_.push_back(std::move(image));
    devices_.back()->name = describe(count() - 1, false);
}

QString TDeviceList::describe(int index, bool withSize) const {
    const TDevice* device = getDevice(index);
    if (device == nullptr)
        return {};

    QString text;
    switch (device->accessKind) {
        case TAccessKind::DriveLetter:
            text = FormatText(TranslateText("Windows drive %s:"),
                              {fmtStr(QString(letterOf(device->driveNumber)))});
            break;
        case TAccessKind::ImageFile:
            text = TranslateText("Media Image File...");
            break;
        case TAccessKind::PhysicalDrive: {
            const char* base = "unknown disk #%d";
            switch (device->mediaKind) {
                case TMediaKind::Floppy:
                    base = "floppy disk #%d";
                    break;
                case TMediaKind::Removable:
                    base = "removable disk #%d";
                    break;
                case TMediaKind::Fixed:
                    base = "fixed disk #%d";
                    break;
                case TMediaKind::CdRom:
                    base = "CD-ROM #%d";
                    break;
                default:
                    break;
            }
            text = FormatText(TranslateText(base), {fmtInt(device->kindIndex)});
            break;
        }
    }

    if (withSize) {
        const double megabytes = static_cast<double>(device->totalSec) *
                                 (static_cast<double>(device->bytesPerSector) / 1024.0) / 1024.0;
        if (megabytes >= 1024.0) {
            text += FormatText("   (%f GB)", {fmtFloat(megabytes / 1024.0)});
        } else {
            text += FormatText("   (%f MB)", {fmtFloat(megabytes)});
        }
    }
    return text;
}
