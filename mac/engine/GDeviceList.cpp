/*
 * Builds the list of media that can be erased from a scan of the block catalogue. Each entry
 * becomes a GStorageDevice with its size in sectors, together with a MediumFacts entry at the same
 * index. Start-up disk entries are left out. Devices are then renamed after the label or mount
 * point of their volumes. The first detection also writes the mounted volumes and the device names
 * to the log.
 */
#include "mac/engine/GDeviceList.h"

#include "platform/devices/MediumRules.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>

namespace mac {

// The pointers point into the catalogue vector and are valid only while that vector is not changed
// or cleared.
std::vector<const platform::BlockDevice*> findDevices(
    const std::vector<platform::BlockDevice>& catalogue) {
    std::vector<const platform::BlockDevice*> media;
    for (const auto& device : catalogue)
        if (platform::isUserMedium(device, catalogue))
            media.push_back(&device);
    return media;
}

bool isWholeMedia(const platform::BlockDevice& device) {
    return !device.partition;
}

// A partition carries its disk's media class (the catalogue copies it down).
std::int32_t findWholeMedia(const platform::BlockDevice& device) {
    return device.optical ? kDeviceTypeOptical : kDeviceTypeOther;
}

// A size or sector size of 0 from the catalogue is replaced by the fixed fallback values.
MediumRecord getDeviceFilePath(const platform::BlockDevice& device) {
    MediumRecord r;
    r.displayPath = "/dev/" + device.name;
    r.rawPath = device.node;
    r.type = findWholeMedia(device);
    r.sizeBytes = device.sizeBytes != 0 ? device.sizeBytes : kUnknownMediumBytes;
    r.blockSize = device.logicalSectorSize != 0 ? device.logicalSectorSize : kDefaultBlockBytes;
    r.major = device.major;
    r.minor = device.minor;
    return r;
}

std::shared_ptr<GStorageDevice> createDevice(const MediumRecord& record,
                                             platform::AccessBroker* broker, std::ostream* log) {
    auto device = std::make_shared<GStorageDevice>(broker, log);
    device->setName(record.displayPath);
    device->setType(record.type);
    device->setFilePath(record.rawPath);
    device->setDeviceNumber(record.major, record.minor);
    // A part sector at the end counts: it is read (and erased) as far as the medium goes.
    device->setTotalSec((record.sizeBytes + record.blockSize - 1) / record.blockSize);
    device->setBytesPerSector(static_cast<std::int32_t>(record.blockSize));
    device->setAttributes(kAttrListed);
    return device;
}

GDeviceList::GDeviceList(platform::CatalogueRoots roots, platform::AccessBroker* broker,
                         std::ostream* log)
    : mRoots(std::move(roots)), mBroker(broker), mLog(log ? log : &std::cerr) {}

bool GDeviceList::detectDevices() {
    // All three are cleared first, so a failed scan leaves the list empty rather than stale.
    list.clear();
    facts.clear();
    mCatalogue.clear();
    if (bFirstDetection)
        listMountedVolumes();

    const std::filesystem::path sysBlock = std::filesystem::path(mRoots.sys) / "block";
    std::error_code ec;
    // Opening sys/block only checks that it can be read; the scan itself is done by
    // scanBlockDevices.
    std::filesystem::directory_iterator probe(sysBlock, ec);
    if (ec) {
        *mLog << "cannot read the block devices of this machine at " << sysBlock.string() << ": "
              << ec.message() << "\n";
        return false;
    }
    mCatalogue = platform::scanBlockDevices(mRoots);
    for (const platform::BlockDevice* device : findDevices(mCatalogue)) {
        const MediumRecord record = getDeviceFilePath(*device);
        if (bFirstDetection)
            *mLog << "BSD path: " << device->name << "\n";
        // Media on the start-up disk are filtered out here, after the user-medium test, and are
        // logged only on the first detection.
        if (platform::onStartupDisk(*device, mCatalogue)) {
            if (bFirstDetection)
                *mLog << "Device skipped: " << record.displayPath << "\n";
            continue;
        }
        // list and facts are pushed together so that an index means the same medium in both.
        list.push_back(createDevice(record, mBroker, mLog));
        facts.push_back(
            {record.displayPath, device->backingFile, device->label, device->mountPoint});
    }
    // Run after the list is complete, because it renames entries already in it.
    findVolumeNames();
    bFirstDetection = false;
    return true;
}

std::shared_ptr<GStorageDevice> GDeviceList::getDevice(std::size_t index) const {
    // An index out of range gives null, and getFacts gives empty facts.
    return index < list.size() ? list[index] : nullptr;
}

MediumFacts GDeviceList::getFacts(std::size_t index) const {
    return index < facts.size() ? facts[index] : MediumFacts{};
}

void GDeviceList::findVolumeNames() {
    for (const auto& volume : mCatalogue) {
        if (volume.mountPoint.empty())
            continue;
        std::string name = volume.label;
        // The label is preferred; without one, the last component of the mount point is used, as
        // "card" for /media/card.
        if (name.empty())
            name = std::filesystem::path(volume.mountPoint).filename().string();
        if (name.empty())
            continue;
        for (auto& device : list)
            if (device->name() == "/dev/" + volume.name)
                device->setName(name);
    }
}

void GDeviceList::listMountedVolumes() {
    *mLog << "Mounted volumes:\n";
    // A separate scan, used only for the log.
    for (const auto& volume : platform::scanBlockDevices(mRoots)) {
        if (volume.mountPoint.empty())
            continue;
        *mLog << "volume: " << volume.mountPoint << "\n";
        struct statvfs fs {};
        // A volume that statvfs cannot read is skipped after its mount point has been logged.
        if (::statvfs(volume.mountPoint.c_str(), &fs) != 0)
            continue;
        *mLog << "remFlag: " << volume.removable
              << " writableFlag: " << ((fs.f_flag & ST_RDONLY) == 0)
              << " unmountableFlag: " << !volume.holdsSystem
              << " descr: " << (volume.label.empty() ? volume.name : volume.label)
              << " type: " << volume.fileSystem << "\n";
    }
    *mLog << "(end of list)\n";
}

}  // namespace mac
