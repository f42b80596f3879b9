/*
 * Decides, from a scanned list of block devices, whether a device is one a user may open and, if
 * not, why, then puts that reason into words. Devices are looked up by name or by major:minor
 * number, and a partition is judged through the whole disk named in its parent field.
 * accessRefusalReason checks presence, medium kind, the start-up disk and, for writing only, a
 * mount and then a dm or md holder, stopping at the first hit. describeRefusal turns the result
 * into one sentence, and accessRefusal chains the two.
 */
#include "platform/devices/MediumRules.h"

#include <algorithm>

namespace platform {
namespace {

// Returns the first device with that name, or nullptr; the pointer points into catalogue and is
// valid only while catalogue is unchanged.
const BlockDevice* byName(const std::vector<BlockDevice>& catalogue, const std::string& name) {
    auto it = std::find_if(catalogue.begin(), catalogue.end(),
                           [&](const BlockDevice& d) { return d.name == name; });
    return it == catalogue.end() ? nullptr : &*it;
}

// Only a whole disk passes here; a partition reaches this test through its parent disk in
// isUserMedium.
bool isMediumDisk(const BlockDevice& disk) {
    return !disk.partition && (isPhysicalDiskKind(disk) || disk.optical);
}

// The device that holds the mounted file system, or nullptr: the device itself or, for a
// whole disk, one of its partitions.
const BlockDevice* mountedPart(const BlockDevice& device,
                               const std::vector<BlockDevice>& catalogue) {
    if (!device.mountPoint.empty())
        return &device;
    // A partition counts only its own mount, while a whole disk also counts its partitions'
    // mounts: sdc, unmounted, with sdc1 mounted on /media/card yields sdc1.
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
            // Matches a holder built directly on the device or, for a whole disk, on any of its
            // partitions; the first match in catalogue order is returned.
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
    // A partition whose parent disk is missing from the catalogue is not a medium.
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

AccessRefusal accessRefusalReason(const std::vector<BlockDevice>& catalogue, unsigned major,
                                  unsigned minor, AccessMode mode) {
    using Reason = AccessRefusal::Reason;
    AccessRefusal refusal;
    refusal.major = major;
    refusal.minor = minor;
    const BlockDevice* device = findDevice(catalogue, major, minor);
    if (device == nullptr) {
        refusal.reason = Reason::NotPresent;
        return refusal;
    }
    // node is filled in as soon as the device is found, so every later reason can name it;
    // NotPresent carries only the numbers.
    refusal.node = device->node;
    // Only the first failing test is reported, so an unmounted start-up partition opened for
    // reading gives OnStartupDisk. Mounted wins over Held, reading never reaches either check, and
    // a write with neither leaves Reason::None.
    if (!isUserMedium(*device, catalogue))
        refusal.reason = Reason::NotAMedium;
    else if (onStartupDisk(*device, catalogue))
        refusal.reason = Reason::OnStartupDisk;
    else if (mode == AccessMode::Write) {
        if (const BlockDevice* mounted = mountedPart(*device, catalogue)) {
            refusal.reason = Reason::Mounted;
            refusal.mountedNode = mounted->node;
            refusal.mountPoint = mounted->mountPoint;
        } else if (const BlockDevice* holder = holderOf(*device, catalogue)) {
            refusal.reason = Reason::Held;
            refusal.holder = holder->node;
        }
    }
    return refusal;
}

std::string describeRefusal(const AccessRefusal& refusal) {
    using Reason = AccessRefusal::Reason;
    switch (refusal.reason) {
        case Reason::None:
            return {};
        case Reason::NotPresent:
            return "no block device " + std::to_string(refusal.major) + ":" +
                   std::to_string(refusal.minor) + " is present";
        case Reason::NotAMedium:
            return refusal.node + " is not a storage medium this program opens";
        case Reason::OnStartupDisk:
            return refusal.node + " is on the start-up disk";
        case Reason::Mounted:
            return refusal.node + " is in use: " + refusal.mountedNode + " is mounted on " +
                   refusal.mountPoint;
        case Reason::Held:
            return refusal.node + " is in use by " + refusal.holder;
    }
    // Reached only for a value outside the listed cases, which yields empty text just like None.
    return {};
}

std::string accessRefusal(const std::vector<BlockDevice>& catalogue, unsigned major, unsigned minor,
                          AccessMode mode) {
    return describeRefusal(accessRefusalReason(catalogue, major, minor, mode));
}

}  // namespace platform
