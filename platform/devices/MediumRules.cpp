#include "platform/devices/MediumRules.h"

#include <algorithm>

namespace platform {
namespace {

const BlockDevice* byName(const std::vector<BlockDevice>& catalogue, const std::string& name) {
    auto it = std::find_if(catalogue.begin(), catalogue.end(),
                           [&](const BlockDevice& d) { return d.name == name; });
    return it == catalogue.end() ? nullptr : &*it;
}

bool isMediumDisk(const BlockDevice& disk) {
    return !disk.partition && (isPhysicalDiskKind(disk) || disk.optical);
}

// The device that holds the mounted file system, or nullptr: the device itself or, for a
// whole disk, one of its partitions.
const BlockDevice* mountedPart(const BlockDevice& device,
                               const std::vector<BlockDevice>& catalogue) {
    if (!device.mountPoint.empty())
        return &device;
    if (device.partition)
        return nullptr;
    auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const BlockDevice& d) {
        return d.partition && d.parent == device.name && !d.mountPoint.empty();
    });
    return it == catalogue.end() ? nullptr : &*it;
}

// A dm or md device built on the device (or, for a whole disk, on one of its partitions).
const BlockDevice* holderOf(const BlockDevice& device, const std::vector<BlockDevice>& catalogue) {
    for (const auto& holder : catalogue)
        for (const auto& slave : holder.slaves) {
            const BlockDevice* below = byName(catalogue, slave);
            if (slave == device.name ||
                (!device.partition && below && below->partition && below->parent == device.name))
                return &holder;
        }
    return nullptr;
}

}  // namespace

const BlockDevice* findDevice(const std::vector<BlockDevice>& catalogue, unsigned major,
                              unsigned minor) {
    auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const BlockDevice& d) {
        return d.major == major && d.minor == minor;
    });
    return it == catalogue.end() ? nullptr : &*it;
}

bool isUserMedium(const BlockDevice& device, const std::vector<BlockDevice>& catalogue) {
    if (!device.mediaPresent)
        return false;
    if (!device.partition)
        return isMediumDisk(device);
    const BlockDevice* disk = byName(catalogue, device.parent);
    return disk != nullptr && isMediumDisk(*disk);
}

bool onStartupDisk(const BlockDevice& device, const std::vector<BlockDevice>& catalogue) {
    if (device.holdsSystem)
        return true;
    if (!device.partition)
        return false;
    const BlockDevice* disk = byName(catalogue, device.parent);
    return disk != nullptr && disk->holdsSystem;
}

std::string accessRefusal(const std::vector<BlockDevice>& catalogue, unsigned major, unsigned minor,
                          AccessMode mode) {
    const std::string number = std::to_string(major) + ":" + std::to_string(minor);
    const BlockDevice* device = findDevice(catalogue, major, minor);
    if (device == nullptr)
        return "no block device " + number + " is present";
    if (!isUserMedium(*device, catalogue))
        return device->node + " is not a storage medium this program opens";
    if (onStartupDisk(*device, catalogue))
        return device->node + " is on the start-up disk";
    if (mode == AccessMode::Write) {
        if (const BlockDevice* mounted = mountedPart(*device, catalogue))
            return device->node + " is in use: " + mounted->node + " is mounted on " +
                   mounted->mountPoint;
        if (const BlockDevice* holder = holderOf(*device, catalogue))
            return device->node + " is in use by " + holder->node;
    }
    return {};
}

}  // namespace platform
