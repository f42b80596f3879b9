#pragma once
// The mounted removable volumes of this machine, as the wiping program's browser offers them:
// USB sticks, memory cards (SD readers, mmcblk) and floppies with a mounted file system. Fixed
// disks, optical drives, RAM disks and loop devices are left out. Each volume shows once, at the
// mount point of the whole volume, even when it is also bind-mounted elsewhere.
//
// With TEMBRIX_DEVICE_TABLE set (platform/devices/DeviceTable.h), the table replaces the machine:
// its entries with media=removable or floppy (image files and loop devices only) that are mounted
// are the volumes, and no disk of the machine is ever listed.
//
// Read afresh on every call (media come and go); any thread.

#include "platform/devices/BlockCatalogue.h"
#include "platform/devices/DriveMap.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace platform {

struct RemovableVolume {
    std::string source;       // the node ("/dev/sdb1"), or the table's image file or loop device
    std::string mountPoint;   // where the whole volume is mounted
    std::string fileSystem;   // as the volume reports it: "FAT", "FAT32", "NTFS", "exFAT", ...
    std::string label;        // the file-system label; empty when it has none
    bool systemDisk = false;  // it lies on a disk that holds the running system

    // What the user knows it by: "CARD (/media/anna/CARD)", or "Removable Disk (/mnt/x)".
    std::string displayName() const;
};

class RemovableVolumes {
public:
    RemovableVolumes() = default;
    // A table of given volumes (for windows under test); a mount point or source given twice is
    // kept once.
    explicit RemovableVolumes(std::vector<RemovableVolume> volumes);
    // The mounted removable volumes of a catalogue, in its order.
    static RemovableVolumes fromCatalogue(const std::vector<BlockDevice>& devices);
    // The mounted removable entries of a device table's drive letters, in letter order; an
    // entry naming a medium or a mount point already listed is left out.
    static RemovableVolumes fromDriveMap(const DriveMap& table);
    // This machine now: the device table when TEMBRIX_DEVICE_TABLE is set (its refusals are
    // written to err), else the catalogue of the roots.
    static RemovableVolumes scan(const CatalogueRoots& roots, std::ostream& err);
    // scan() of the system's roots, refusals to standard error.
    static RemovableVolumes current();

    const std::vector<RemovableVolume>& volumes() const { return volumes_; }

    // The volume whose mount point is path or a folder above it (compared by the text of the
    // absolute paths, the deepest mount point first); nullptr when none.
    const RemovableVolume* volumeOf(const std::string& path) const;

private:
    bool addOnce(RemovableVolume volume);
    std::vector<RemovableVolume> volumes_;
};

}  // namespace platform
