#pragma once
// Drive letters and physical drive numbers for the devices of this machine, built once per run
// and fixed for it, so that a letter or a number means the same device from start to exit.
//
// Letters: A and B the floppies (fd0, fd1), C the volume that holds "/", then every partition,
// every disk without partitions and every optical drive in major:minor order, until Z.
// Physical numbers: 0 and 1 the floppies, 128 + n the n-th whole disk (sd, vd, hd, mmcblk,
// nvme, xvd, and loop devices with a medium) in major:minor order.
//
// When TEMBRIX_DEVICE_TABLE names a device table, the map holds only the table's entries
// (see platform/devices/DeviceTable.h) and never a disk of the machine.

#include "platform/devices/BlockCatalogue.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace platform {

enum class MediaClass { Fixed, Removable, Floppy, Optical, RamDisk };

// One device a letter or number stands for, with the facts its raw handle answers from.
struct DriveTarget {
    std::string path;  // the node ("/dev/sdb1") or the image file
    std::string name;  // kernel name ("sdb1"), or the image file's path
    bool imageFile = false;

    // Identity, compared again on every open: st_rdev of a block device; st_dev and st_ino
    // of an image file.
    std::uint64_t rdev = 0;
    std::uint64_t fileDevice = 0;
    std::uint64_t inode = 0;

    MediaClass media = MediaClass::Fixed;
    bool mediaPresent = false;
    std::uint64_t sizeBytes = 0;
    std::uint32_t sectorSize = 512;
    bool partition = false;
    std::uint32_t partitionNumber = 0;
    std::uint64_t partitionStart = 0;  // bytes from the start of the disk
    std::uint64_t wholeDiskBytes = 0;  // the disk's size, for its geometry
    bool holdsSystem = false;

    // What the user knows the drive by (shown in the device list, never used to reach it).
    std::string label;        // file-system label
    std::string mountPoint;   // first mount point
    std::string backingFile;  // the file a loop device reads
};

MediaClass mediaClassOf(const BlockDevice& device);
DriveTarget targetOf(const BlockDevice& device);

class DriveMap {
public:
    // The map of a catalogue, by the rules above.
    static DriveMap fromCatalogue(const std::vector<BlockDevice>& devices);

    // Letters are matched without regard to case; nullptr when unmapped.
    const DriveTarget* letter(char letter) const;
    const DriveTarget* physical(int number) const;

    const std::map<char, DriveTarget>& letters() const { return letters_; }
    const std::map<int, DriveTarget>& physicalDrives() const { return physical_; }

    void setLetter(char letter, DriveTarget target);
    void setPhysical(int number, DriveTarget target);

private:
    std::map<char, DriveTarget> letters_;  // upper-case letters
    std::map<int, DriveTarget> physical_;
};

// Builds the map this run would use: the device table named by TEMBRIX_DEVICE_TABLE when the
// variable is set (refusals are written to err), else the catalogue of the roots.
DriveMap buildDriveMap(const CatalogueRoots& roots, std::ostream& err);

// The map of this run: built on first use from the system's roots, then kept.
const DriveMap& systemDriveMap();

}  // namespace platform
