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

// Why the device major:minor must not be opened for mode through the helper; empty when it
// may. Refused: a device the catalogue does not list as a medium, the start-up disk and its
// partitions, and for writing a mounted medium (a whole disk with a mounted partition too) or
// one a dm or md device is built on.
std::string accessRefusal(const std::vector<BlockDevice>& catalogue, unsigned major, unsigned minor,
                          AccessMode mode);

}  // namespace platform
