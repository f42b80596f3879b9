#pragma once
// What a user recognises a medium by besides its node and mount point: the label of the file
// system it holds; and what that file system is.

#include <string>

namespace platform {

// The label of the file system that starts at byte 0 of a regular file or block device, read
// from its superblock; empty when there is none or the path cannot be read. Only reads.
std::string probeVolumeLabel(const std::string& path);

// The type of that file system as the kernel names it ("ntfs", "vfat", "ext4"); empty when
// none is found or the path cannot be read. Only reads.
std::string probeFileSystemType(const std::string& path);

}  // namespace platform
