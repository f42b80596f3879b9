#pragma once
// The media of this machine as tembrixmac lists them: every whole disk of the kinds a user
// plugs in or builds in (sd, vd, hd, xvd, mmcblk, nvme, loop devices with a medium), every
// optical drive with a disc, and each of their partitions, from the block catalogue
// (platform/devices/BlockCatalogue.h). The start-up disk and all its partitions are left out, found
// by what they hold ("/", "/boot", "/usr", swap, also through dm and md devices), never by
// name. Mounted partitions take their volume's name.
//
// Main thread only.

#include "mac/engine/GStorageDevice.h"
#include "mac/engine/MediumFacts.h"
#include "platform/devices/BlockCatalogue.h"

#include <iosfwd>
#include <memory>
#include <vector>

namespace mac {

inline constexpr std::uint64_t kUnknownMediumBytes = 681'574'400;  // 650 MiB
inline constexpr std::uint32_t kDefaultBlockBytes = 512;

// What the catalogue says of one medium.
struct MediumRecord {
    std::string displayPath;  // "/dev/" and the kernel name
    std::string rawPath;      // the node opened for reading and writing
    std::int32_t type = kDeviceTypeOther;
    std::uint64_t sizeBytes = 0;
    std::uint32_t blockSize = 0;
    unsigned major = 0;
    unsigned minor = 0;
};

// The media objects of a catalogue, in its order (the start-up disk included).
std::vector<const platform::BlockDevice*> findDevices(
    const std::vector<platform::BlockDevice>& catalogue);
bool isWholeMedia(const platform::BlockDevice& device);
// The type of the whole medium a device lies on: 4 for an optical drive, else 0.
std::int32_t findWholeMedia(const platform::BlockDevice& device);
// A medium's record; an unknown size counts as 650 MiB, an unknown block size as 512.
MediumRecord getDeviceFilePath(const platform::BlockDevice& device);
// The listed device of a record: attribute 8, sectors = size / block size, a part sector at the
// end counted.
std::shared_ptr<GStorageDevice> createDevice(const MediumRecord& record,
                                             platform::AccessBroker* broker, std::ostream* log);

class GDeviceList {
public:
    // roots: where the catalogue is read (tests pass a made-up tree); broker: given to every
    // device (nullptr: the system's); log: diagnostic lines (nullptr: standard error).
    explicit GDeviceList(platform::CatalogueRoots roots = {},
                         platform::AccessBroker* broker = nullptr, std::ostream* log = nullptr);

    // Empties the list and fills it again; false (and an empty list) when the catalogue
    // cannot be read.
    bool detectDevices();
    std::size_t count() const { return list.size(); }
    // The device at index, or nullptr. Devices are shared: one chosen by a caller outlives
    // the next detection.
    std::shared_ptr<GStorageDevice> getDevice(std::size_t index) const;
    // What the catalogue knew of the device at index at the last detection; empty facts for an
    // index without device.
    MediumFacts getFacts(std::size_t index) const;
    // Gives every listed device that holds a mounted volume the volume's name: its label,
    // else the last part of its mount point.
    void findVolumeNames();
    // Writes the mounted volumes to the log.
    void listMountedVolumes();

private:
    platform::CatalogueRoots mRoots;
    platform::AccessBroker* mBroker;
    std::ostream* mLog;
    std::vector<platform::BlockDevice> mCatalogue;  // of the last detection
    std::vector<std::shared_ptr<GStorageDevice>> list;
    std::vector<MediumFacts> facts;  // one per device of list
    bool bFirstDetection = true;
};

}  // namespace mac
