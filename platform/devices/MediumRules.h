#pragma once
// Which devices of the block catalogue a user may open as a medium, and which of them a
// privileged open may hand out. One rule for the device list and the access helper, so the
// helper never grants a device the list would not show.

#include "platform/devices/AccessBroker.h"
#include "platform/devices/BlockCatalogue.h"

#include <string>
#include <vector>

namespace platform {

const BlockDevice* findDevice(const std::vector<BlockDevice>& catalogue, unsigned major,
                              unsigned minor);

// A medium: a whole disk of the physical kinds (isPhysicalDiskKind) or an optical drive, or a
// partition of one, with a medium present.
bool isUserMedium(const BlockDevice& device, const std::vector<BlockDevice>& catalogue);

// On the start-up disk: the device holds "/", "/boot", "/usr" or a swap area (itself or
// through the dm and md devices built on it), or lies on a disk that does.
bool onStartupDisk(const BlockDevice& device, const std::vector<BlockDevice>& catalogue);

// Why a device must not be opened, with the facts that name it, for callers that put it in
// words of their own.
struct AccessRefusal {
    enum class Reason {
        None,           // it may be opened
        NotPresent,     // the catalogue has no device major:minor
        NotAMedium,     // node is no medium (isUserMedium): not a disk of a medium kind, or empty
        OnStartupDisk,  // node is on the start-up disk
        Mounted,  // node is in use: mountedNode (node or a partition) is mounted on mountPoint
        Held,     // node is in use by holder, a dm or md device built on it
    };
    Reason reason = Reason::None;
    unsigned major = 0;
    unsigned minor = 0;
    std::string node;
    std::string mountedNode;
    std::string mountPoint;
    std::string holder;

    bool refused() const { return reason != Reason::None; }
};

// Why the device major:minor must not be opened for mode through the helper; Reason::None when
// it may. Refused: a device the catalogue does not list as a medium, the start-up disk and its
// partitions, and for writing a mounted medium (a whole disk with a mounted partition too) or
// one a dm or md device is built on.
AccessRefusal accessRefusalReason(const std::vector<BlockDevice>& catalogue, unsigned major,
                                  unsigned minor, AccessMode mode);

// The refusal in words: "no block device 8:96 is present", "/dev/sdd is not a storage medium
// this program opens", "/dev/sda2 is on the start-up disk", "/dev/sdc is in use: /dev/sdc1 is
// mounted on /media/card", "/dev/sde1 is in use by /dev/dm-2"; empty when nothing is refused.
std::string describeRefusal(const AccessRefusal& refusal);

// The refusal of accessRefusalReason in words; empty when the device may be opened.
std::string accessRefusal(const std::vector<BlockDevice>& catalogue, unsigned major, unsigned minor,
                          AccessMode mode);

}  // namespace platform
