#pragma once
// Raw access to drives by the names the sector-access units use ("\\.\C:", "\\.\A:",
// "\\.\PhysicalDrive2"), and the answers of the drive queries those units rely on, computed
// from what the system knows about the device behind the name.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace platform {

// Media types of the drive-geometry answer: 0 unknown, 1..10 and 13..22 floppy formats,
// 11 removable media, 12 fixed media.
enum : std::uint32_t {
    kMediaUnknown = 0,
    kMediaF3_1Pt44_512 = 2,
    kMediaRemovable = 11,
    kMediaFixed = 12,
    kMediaLastFloppy = 22,
};

struct DiskGeometry {
    std::int64_t cylinders = 0;
    std::uint32_t mediaType = kMediaUnknown;
    std::uint32_t tracksPerCylinder = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t bytesPerSector = 0;
};

struct PartitionInformation {
    std::int64_t startingOffset = 0;   // bytes
    std::int64_t partitionLength = 0;  // bytes
    std::uint32_t hiddenSectors = 0;
    std::uint32_t partitionNumber = 0;
};

// What the system says the root of a drive letter is ("C:\").
enum class DriveType : std::uint32_t {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

enum class OpenAccess {
    QueryOnly,       // no access rights: only the queries below answer
    Read,            // buffered reads
    ReadUnbuffered,  // reads that bypass the system cache where the device allows it
};

// One open drive. Every method fails (nullopt / false) instead of throwing.
class RawHandle {
public:
    virtual ~RawHandle() = default;
    // Reads buffer.size() bytes at a byte offset; returns how many bytes were read (fewer at
    // the end of the device), or nullopt when the read failed. Any buffer and offset may be
    // given: unbuffered handles align internally.
    virtual std::optional<std::size_t> readAt(std::uint64_t offset,
                                              std::span<std::uint8_t> buffer) = 0;
    virtual std::optional<DiskGeometry> driveGeometry() = 0;
    virtual std::optional<DiskGeometry> cdromGeometry() = 0;
    virtual std::optional<PartitionInformation> partitionInfo() = 0;
    // True when a medium is present and answers.
    virtual bool checkVerify() = 0;
};

class DeviceNamespace {
public:
    virtual ~DeviceNamespace() = default;
    // Opens "\\.\X:" (a drive letter's volume) or "\\.\PhysicalDriveN"; nullptr when the name
    // names nothing or the device cannot be opened.
    virtual std::unique_ptr<RawHandle> open(const std::string& name, OpenAccess access) = 0;
    // The type of a drive letter's root directory ("C:\").
    virtual DriveType driveType(const std::string& root) = 0;
};

// The namespace in force: the system's unless a test installed another.
DeviceNamespace& deviceNamespace();
// Installs a namespace (not owned) and returns the previous one; nullptr restores the system's.
DeviceNamespace* setDeviceNamespace(DeviceNamespace* ns);

class ScopedDeviceNamespace {
public:
    explicit ScopedDeviceNamespace(DeviceNamespace& ns) : previous_(setDeviceNamespace(&ns)) {}
    ~ScopedDeviceNamespace() { setDeviceNamespace(previous_); }
    ScopedDeviceNamespace(const ScopedDeviceNamespace&) = delete;
    ScopedDeviceNamespace& operator=(const ScopedDeviceNamespace&) = delete;

private:
    DeviceNamespace* previous_;
};

// The system's namespace (the Linux one), created on first use.
DeviceNamespace& systemDeviceNamespace();

}  // namespace platform
