#pragma once
// The Linux raw handle: reads a block device node or an image file with pread at 64-bit
// offsets, and answers the drive queries from the facts of its drive-map entry, refreshed from
// the open descriptor (BLKGETSIZE64, BLKSSZGET, fstat).

#include "platform/base/AlignedBuffer.h"
#include "platform/devices/DriveMap.h"
#include "platform/devices/RawHandle.h"

#include <iosfwd>
#include <memory>

namespace platform {

// The query answers for a set of facts, as the drive queries give them:
// - drive geometry of the whole disk (also for a partition): bytes per sector the logical
//   sector size, 255 tracks per cylinder, 63 sectors per track, cylinders = disk bytes /
//   (255 * 63 * bytes per sector); media type 12 fixed (RAM disks too), 11 removable, a floppy
//   format for floppies; nothing for optical drives or an absent medium;
// - CD geometry for optical drives with a medium: 64 tracks per cylinder, 32 sectors per track;
// - partition information: a partition's start and length, or 0 and the size of a whole disk
//   or image file; nothing without a medium.
std::optional<DiskGeometry> driveGeometryOf(const DriveTarget& facts);
std::optional<DiskGeometry> cdromGeometryOf(const DriveTarget& facts);
std::optional<PartitionInformation> partitionInfoOf(const DriveTarget& facts);

class LinuxRawHandle : public RawHandle {
public:
    // Takes over fd (-1 for a handle that only answers queries, from the facts). direct: fd
    // was opened O_DIRECT; canRead: reads are allowed (not a query-only handle).
    LinuxRawHandle(DriveTarget facts, int fd, bool direct, bool canRead);
    ~LinuxRawHandle() override;
    LinuxRawHandle(const LinuxRawHandle&) = delete;
    LinuxRawHandle& operator=(const LinuxRawHandle&) = delete;

    std::optional<std::size_t> readAt(std::uint64_t offset,
                                      std::span<std::uint8_t> buffer) override;
    std::optional<DiskGeometry> driveGeometry() override;
    std::optional<DiskGeometry> cdromGeometry() override;
    std::optional<PartitionInformation> partitionInfo() override;
    bool checkVerify() override;

    const DriveTarget& facts() const { return facts_; }
    bool direct() const { return direct_; }

private:
    DriveTarget facts_;
    int fd_;
    bool direct_;
    bool canRead_;
    std::size_t alignment_;
    AlignedBuffer bounce_;

    void refresh();
    std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> buffer);
    std::optional<std::size_t> readFull(std::uint64_t offset, std::span<std::uint8_t> buffer);
    std::optional<std::size_t> readBounced(std::uint64_t offset, std::span<std::uint8_t> buffer);
    bool dropDirect();
};

// Opens a drive-map entry: O_RDONLY | O_CLOEXEC, plus O_DIRECT for unbuffered reads (buffered
// when the device refuses it) and O_NONBLOCK for queries (an optical drive without a disc).
// The identity of what was opened is compared with the entry; a mismatch is refused. A query
// open that the system refuses for lack of rights answers from the entry's facts once stat()
// confirms the identity. Refusals are explained on err; nullptr when refused.
std::unique_ptr<RawHandle> openDriveTarget(const DriveTarget& target, OpenAccess access,
                                           std::ostream& err);

}  // namespace platform
