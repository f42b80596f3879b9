#pragma once
// The catalogue of block devices: every whole disk and partition the kernel shows under
// <sys>/block (and <sys>/class/block), with what the drive map and the raw handles need to
// know about each: node, identity, sizes, media class, mount point and whether it holds the
// running system. The roots are injectable so tests build a made-up tree.
//
// Missing or unreadable files never stop the scan: a device without a readable "dev" file is
// left out, any other missing fact keeps its default.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct CatalogueRoots {
    std::string sys = "/sys";
    std::string proc = "/proc";
    std::string dev = "/dev";
};

struct BlockDevice {
    std::string name;  // kernel name: "sda", "sda1", "mmcblk0p1", "dm-0"
    std::string node;  // <dev>/<name>
    unsigned major = 0;
    unsigned minor = 0;

    bool partition = false;
    std::string parent;  // the whole disk of a partition
    std::uint32_t partitionNumber = 0;
    std::uint64_t startSector = 0;  // in 512-byte units, as the kernel counts

    std::uint64_t sizeBytes = 0;
    std::uint32_t logicalSectorSize = 512;  // a partition has its disk's

    bool removable = false;
    bool optical = false;
    bool floppy = false;
    bool ramDisk = false;
    bool loop = false;
    std::string backingFile;  // loop devices: the attached file, empty when none
    bool mediaPresent = false;

    // First mount of the whole volume (a bind mount of one of its folders only when the volume
    // itself is not mounted anywhere); empty when not mounted.
    std::string mountPoint;
    std::string fileSystem;
    std::string label;
    bool rootVolume = false;   // "/" is mounted from it
    bool holdsSystem = false;  // "/", "/boot", "/usr" or a swap lives on it or above it

    std::uint64_t wholeDiskBytes = 0;  // its own size, or its disk's for a partition
    std::vector<std::string> slaves;   // devices a dm/md device is built on
};

// Scans the tree. Devices come out sorted by major:minor.
std::vector<BlockDevice> scanBlockDevices(const CatalogueRoots& roots = {});

// The first mount point whose source is the file (by its absolute, link-free path), as a FUSE
// mount of an image file names it; empty when the file is not mounted there.
std::string mountPointOfFile(const std::string& path, const CatalogueRoots& roots = {});

// Whole disks of the kinds that get physical drive numbers (sd, vd, hd, mmcblk, nvme, xvd,
// and loop devices with a medium attached).
bool isPhysicalDiskKind(const BlockDevice& device);

}  // namespace platform
