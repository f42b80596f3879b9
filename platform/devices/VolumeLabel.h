#pragma once
// What a user recognises a medium by besides its node and mount point: the label of the file
// system it holds; and what that file system is.

#include <string>

namespace platform {

// The label of the file system that starts at byte 0 of a regular file or block device, read
// from its superblock; empty when there is none or the path cannot be read. Only reads.
std::string probeVolumeLabel(const std::string& path);

// The serial number of that file system as blkid gives it ("1A2B-3C4D" for FAT, 16 hex digits
// for NTFS, the UUID of ext2/3/4); empty when there is none or the path cannot be read. Only
// reads.
std::string probeVolumeSerial(const std::string& path);

// What tells the medium in a drive apart from another one put in its place: the device number
// of the source node (or the file system and inode of an image file) and the serial number and
// label of the file system on it. Fields stay empty where the source cannot be examined.
struct MediumFingerprint {
    std::string device;
    std::string serial;
    std::string label;
    bool operator==(const MediumFingerprint&) const = default;
};
MediumFingerprint mediumFingerprint(const std::string& source);

// The type of that file system as the kernel names it ("ntfs", "vfat", "ext4"); empty when
// none is found or the path cannot be read. Only reads.
std::string probeFileSystemType(const std::string& path);

// The name of that file system as the volume reports it to a Windows program: "FAT" for FAT12
// and FAT16, "FAT32", "NTFS", "exFAT", ... (see fileSystemNameOfType); empty when none is found or
// the path cannot be read. Only reads.
std::string probeFileSystemName(const std::string& path);

// The reported name of a file system the kernel names type ("vfat", "ntfs3", "fuseblk"); version
// is the FAT size ("FAT12", "FAT16", "FAT32") where known. A FAT volume of unknown size is "FAT";
// a type without a Windows name keeps the kernel's name; a FUSE type that does not say which
// file system it serves gives an empty name.
std::string fileSystemNameOfType(const std::string& type, const std::string& version = {});

}  // namespace platform
