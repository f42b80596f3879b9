/*
 * Builds the list of mounted removable and floppy volumes, either from the block-device catalogue
 * or, when the device-table environment variable is set, from the drive map it names. Every volume
 * passes through addOnce, which strips trailing slashes and rejects an empty mount point or a
 * volume sharing a mount point or source with one already listed, so the first seen wins. volumeOf
 * then maps a path to the listed volume with the longest mount point that contains it.
 */
#include "platform/devices/RemovableVolumes.h"

#include "platform/devices/DeviceTable.h"
#include "platform/devices/VolumeLabel.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>

namespace platform {

namespace {

// Floppies count as removable here.
bool isRemovableClass(MediaClass media) {
    return media == MediaClass::Removable || media == MediaClass::Floppy;
}

// The name the boot sector gives; where the source cannot be read (a node the user may not
// open), the name of the type the volume is mounted with.
std::string fileSystemNameOf(const std::string& source, const std::string& mountedType) {
    // An empty probe result falls back to the name of the mounted type.
    std::string name = probeFileSystemName(source);
    return name.empty() ? fileSystemNameOfType(mountedType) : name;
}

std::string withoutTrailingSlashes(std::string path) {
    // A bare "/" is kept as it is.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

}  // namespace

std::string RemovableVolume::displayName() const {
    // An empty label gives "Removable Disk (/media/usb)" for mount point "/media/usb".
    return (label.empty() ? std::string("Removable Disk") : label) + " (" + mountPoint + ")";
}

RemovableVolumes::RemovableVolumes(std::vector<RemovableVolume> volumes) {
    for (RemovableVolume& v : volumes)
        addOnce(std::move(v));
}

// Duplicates are compared after trimming, so "/media/usb/" and "/media/usb" are one volume.
bool RemovableVolumes::addOnce(RemovableVolume volume) {
    volume.mountPoint = withoutTrailingSlashes(volume.mountPoint);
    if (volume.mountPoint.empty())
        return false;
    for (const RemovableVolume& v : volumes_)
        if (v.mountPoint == volume.mountPoint || v.source == volume.source)
            return false;
    volumes_.push_back(std::move(volume));
    return true;
}

RemovableVolumes RemovableVolumes::fromCatalogue(const std::vector<BlockDevice>& devices) {
    // Whole disks only; a partition looks its parent up below, where operator[] on an unlisted
    // parent inserts false.
    std::map<std::string, bool> diskHoldsSystem;
    for (const BlockDevice& d : devices)
        if (!d.partition)
            diskHoldsSystem[d.name] = d.holdsSystem;
    RemovableVolumes result;
    for (const BlockDevice& d : devices) {
        // Unmounted devices, loop devices and other media classes are skipped.
        if (d.mountPoint.empty() || !isRemovableClass(mediaClassOf(d)) || d.loop)
            continue;
        RemovableVolume v;
        v.source = d.node;
        v.mountPoint = d.mountPoint;
        v.fileSystem = fileSystemNameOf(d.node, d.fileSystem);
        v.label = d.label;
        v.systemDisk = d.holdsSystem || (d.partition && diskHoldsSystem[d.parent]);
        result.addOnce(std::move(v));
    }
    return result;
}

RemovableVolumes RemovableVolumes::fromDriveMap(const DriveMap& table) {
    RemovableVolumes result;
    std::set<std::pair<std::uint64_t, std::uint64_t>> files;
    std::set<std::uint64_t> nodes;
    for (const auto& [letter, t] : table.letters()) {
        if (!isRemovableClass(t.media) || t.mountPoint.empty())
            continue;
        // The same image file or loop device under two letters is one volume.
        const bool fresh = t.imageFile ? files.insert({t.fileDevice, t.inode}).second
                                       : nodes.insert(t.rdev).second;
        if (!fresh)
            continue;
        RemovableVolume v;
        v.source = t.path;
        v.mountPoint = t.mountPoint;
        // Drive-map volumes take the probed name with no fallback to a mounted type.
        v.fileSystem = probeFileSystemName(t.path);
        v.label = t.label;
        v.systemDisk = t.holdsSystem;
        result.addOnce(std::move(v));
    }
    return result;
}

RemovableVolumes RemovableVolumes::scan(const CatalogueRoots& roots, std::ostream& err) {
    // The variable, when set, names the table to load and takes precedence over scanning block
    // devices.
    if (const char* table = std::getenv(kDeviceTableVariable))
        return fromDriveMap(loadDeviceTable(table, err));
    return fromCatalogue(scanBlockDevices(roots));
}

RemovableVolumes RemovableVolumes::current() {
    return scan(CatalogueRoots{}, std::cerr);
}

// The longest containing mount point wins: with "/media" and "/media/usb" listed, "/media/usb/a"
// maps to "/media/usb", while "/media/usb2" matches only "/media". The pointer is into volumes_
// and stays valid only until a later addOnce grows it.
const RemovableVolume* RemovableVolumes::volumeOf(const std::string& path) const {
    const RemovableVolume* best = nullptr;
    for (const RemovableVolume& v : volumes_) {
        const std::string& mount = v.mountPoint;
        const bool inside = path == mount || (path.size() > mount.size() &&
                                              path.compare(0, mount.size(), mount) == 0 &&
                                              (mount == "/" || path[mount.size()] == '/'));
        if (inside && (best == nullptr || mount.size() > best->mountPoint.size()))
            best = &v;
    }
    return best;
}

}  // namespace platform
