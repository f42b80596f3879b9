#pragma once
// One open drive as the sector-access units see it, and the answers of the drive queries those
// units rely on, computed from what the system knows about the device behind the name. Drives are
// opened through the device namespace (DeviceNamespace.h).
//
// Threads: a handle is used by one thread at a time; two handles, also of the same drive,
// may be used by two threads.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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

}  // namespace platform
