/*
 * Turns the block catalogue into this run's drive letters and physical numbers, or defers to the
 * device table when its variable is set. targetOf copies a BlockDevice into the DriveTarget a raw
 * handle answers from. fromCatalogue walks the already sorted devices in several passes, and
 * systemDriveMap builds the map once and keeps it.
 */
#include "platform/devices/DriveMap.h"

#include "platform/devices/DeviceTable.h"

#include <sys/sysmacros.h>

#include <cctype>
#include <cstdlib>
#include <iostream>
#include <set>

namespace platform {

// The first flag set wins, in the order floppy, optical, RAM disk, removable; a removable optical
// drive is therefore Optical.
MediaClass mediaClassOf(const BlockDevice& device) {
    if (device.floppy)
        return MediaClass::Floppy;
    if (device.optical)
        return MediaClass::Optical;
    if (device.ramDisk)
        return MediaClass::RamDisk;
    if (device.removable)
        return MediaClass::Removable;
    return MediaClass::Fixed;
}

DriveTarget targetOf(const BlockDevice& device) {
    DriveTarget t;
    t.path = device.node;
    t.name = device.name;
    t.rdev = makedev(device.major, device.minor);
    t.media = mediaClassOf(device);
    t.mediaPresent = device.mediaPresent;
    t.sizeBytes = device.sizeBytes;
    t.sectorSize = device.logicalSectorSize;
    t.partition = device.partition;
    t.partitionNumber = device.partitionNumber;
    // startSector is always in 512-byte units: sector 2048 gives byte 1048576, whatever the
    // logical sector size.
    t.partitionStart = device.startSector * 512;
    t.wholeDiskBytes = device.wholeDiskBytes;
    t.holdsSystem = device.holdsSystem;
    t.label = device.label;
    t.mountPoint = device.mountPoint;
    t.backingFile = device.backingFile;
    return t;
}

DriveMap DriveMap::fromCatalogue(const std::vector<BlockDevice>& devices) {
    DriveMap map;
    // Parent names of every partition; a disk listed here gets no letter of its own, only its
    // partitions do.
    std::set<std::string> disksWithPartitions;
    for (const auto& d : devices)
        if (d.partition)
            disksWithPartitions.insert(d.parent);

    // Only fd0 and fd1 get slots. No floppy gets a letter from C on (wantsLetter refuses
    // floppies), nor a number from 128.
    for (const auto& d : devices) {
        if (d.partition || !d.floppy)
            continue;
        if (d.name == "fd0") {
            map.setLetter('A', targetOf(d));
            map.setPhysical(0, targetOf(d));
        } else if (d.name == "fd1") {
            map.setLetter('B', targetOf(d));
            map.setPhysical(1, targetOf(d));
        }
    }

    auto wantsLetter = [&](const BlockDevice& d) {
        if (d.floppy)
            return false;
        if (d.partition)
            return true;
        if (disksWithPartitions.count(d.name) != 0)
            return false;
        // Empty slots of card readers and optical drives keep their letter, as a drive
        // without a medium does; unattached loop devices and unused RAM disks do not.
        return d.mediaPresent || d.removable || d.optical;
    };

    // The first root volume that wants a letter takes C, and the following letters start at D;
    // with none, C goes to the first candidate below.
    char next = 'C';
    for (const auto& d : devices) {
        if (d.rootVolume && wantsLetter(d)) {
            map.setLetter('C', targetOf(d));
            next = 'D';
            break;
        }
    }
    for (const auto& d : devices) {
        if (next > 'Z')
            break;
        // Every device with rootVolume set is skipped here, so at most one of them is lettered, as
        // C. The pass stops after Z, and later candidates stay unlettered.
        if (d.rootVolume || !wantsLetter(d))
            continue;
        map.setLetter(next++, targetOf(d));
    }

    // Numbers 128 to 255, at most 128 disks in catalogue order: the third matching disk gets 130.
    int number = 128;
    for (const auto& d : devices) {
        if (number > 255)
            break;
        if (!d.floppy && isPhysicalDiskKind(d))
            map.setPhysical(number++, targetOf(d));
    }
    return map;
}

// Case is folded both here and in setLetter, so 'c' and 'C' reach the same entry.
const DriveTarget* DriveMap::letter(char letter) const {
    auto it = letters_.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    return it == letters_.end() ? nullptr : &it->second;
}

const DriveTarget* DriveMap::physical(int number) const {
    auto it = physical_.find(number);
    return it == physical_.end() ? nullptr : &it->second;
}

void DriveMap::setLetter(char letter, DriveTarget target) {
    letters_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] =
        std::move(target);
}

void DriveMap::setPhysical(int number, DriveTarget target) {
    physical_[number] = std::move(target);
}

// The roots are used only when the variable is unset.
DriveMap buildDriveMap(const CatalogueRoots& roots, std::ostream& err) {
    // A set variable always means table mode, even when it names nothing usable: a test must
    // never fall through to the machine's own disks.
    if (const char* table = std::getenv(kDeviceTableVariable))
        return loadDeviceTable(table, err);
    return DriveMap::fromCatalogue(scanBlockDevices(roots));
}

// A function-local static: built on the first call, with refusals written to std::cerr. Later
// changes to the variable or to the devices do not reach it.
const DriveMap& systemDriveMap() {
    static const DriveMap map = buildDriveMap(CatalogueRoots{}, std::cerr);
    return map;
}

}  // namespace platform
