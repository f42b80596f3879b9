/*
 * Answers drive queries from a drive-map entry and reads the medium through one descriptor.
 * openDriveTarget opens the entry's path, checks that it is still the same file or device, and
 * builds a LinuxRawHandle. The handle refreshes size and sector size from the descriptor before
 * any query, and the free functions compute geometry and partition answers purely from those
 * facts. Reads go through pread. With O_DIRECT, aligned requests read straight into the caller's
 * buffer and others through a bounce buffer. A device that refuses O_DIRECT with EINVAL is
 * switched to buffered reads on the spot.
 */
#include "platform/devices/LinuxRawHandle.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ostream>

namespace platform {
namespace {

constexpr std::uint32_t kHeads = 255;
constexpr std::uint32_t kSectorsPerTrack = 63;
constexpr std::uint32_t kCdTracks = 64;
constexpr std::uint32_t kCdSectorsPerTrack = 32;
// Size of the bounce buffer, which also caps how much one bounced pread asks for.
constexpr std::size_t kBounceSize = 1024 * 1024;
// Image files are read in 4096-byte units under O_DIRECT, or in the sector size when that is
// larger.
constexpr std::size_t kImageAlignment = 4096;

// One floppy format, found by its total size in bytes.
struct FloppyFormat {
    std::uint64_t bytes;
    std::uint32_t mediaType;
    std::uint32_t cylinders;
    std::uint32_t heads;
    std::uint32_t sectorsPerTrack;
};

// The classic formats by their size; any other floppy is described as a 1.44 MB one.
constexpr std::array<FloppyFormat, 8> kFloppyFormats{{
    {163840, 10, 40, 1, 8},
    {184320, 9, 40, 1, 9},
    {327680, 7, 40, 2, 8},
    {368640, 6, 40, 2, 9},
    {737280, 5, 80, 2, 9},
    {1228800, 1, 80, 2, 15},
    {1474560, kMediaF3_1Pt44_512, 80, 2, 18},
    {2949120, 3, 80, 2, 36},
}};

// Callers take cylinders x heads x sectors per track as the size of the medium. A classic
// translation would drop the tail of every medium whose size is not a whole number of its
// cylinders (all of a card smaller than 8 MB), so such media are described as one sector per
// track, which keeps the product exact.
void describeCylinders(DiskGeometry& g, std::uint64_t sectors, std::uint32_t heads,
                       std::uint32_t sectorsPerTrack) {
    // Example with 512-byte sectors and 255 x 63: 32130 sectors gives 2 cylinders of 255 x 63.
    // 15000 sectors is no whole number of 16065-sector cylinders, so it gives 15000 cylinders of 1
    // x 1.
    const std::uint64_t perCylinder = std::uint64_t{heads} * sectorsPerTrack;
    if (sectors % perCylinder == 0) {
        g.tracksPerCylinder = heads;
        g.sectorsPerTrack = sectorsPerTrack;
        g.cylinders = static_cast<std::int64_t>(sectors / perCylinder);
    } else {
        g.tracksPerCylinder = 1;
        g.sectorsPerTrack = 1;
        g.cylinders = static_cast<std::int64_t>(sectors);
    }
}

// An image is the same file when device and inode match; a device is the same when it is a block
// node with the same device number. A path that now points elsewhere fails both.
bool sameIdentity(const struct stat& st, const DriveTarget& t) {
    if (t.imageFile)
        return S_ISREG(st.st_mode) && st.st_dev == t.fileDevice && st.st_ino == t.inode;
    return S_ISBLK(st.st_mode) && st.st_rdev == t.rdev;
}

void reportIdentity(std::ostream& err, const DriveTarget& t) {
    err << t.path << " is no longer the " << (t.imageFile ? "file" : "device")
        << " this drive was mapped to at start; not opened\n";
}

}  // namespace

std::optional<DiskGeometry> driveGeometryOf(const DriveTarget& f) {
    if (f.media == MediaClass::Optical || !f.mediaPresent || f.sectorSize == 0)
        return std::nullopt;
    // For a partition the geometry describes the whole disk, so its size comes from
    // wholeDiskBytes.
    const std::uint64_t diskBytes = f.partition ? f.wholeDiskBytes : f.sizeBytes;
    DiskGeometry g;
    g.bytesPerSector = f.sectorSize;
    if (f.media == MediaClass::Floppy) {
        auto it = std::find_if(kFloppyFormats.begin(), kFloppyFormats.end(),
                               [&](const FloppyFormat& ff) { return ff.bytes == diskBytes; });
        // An unknown floppy size keeps the 1.44 MB layout of 2 heads and 18 sectors per track, but
        // its cylinders are computed from its size.
        const FloppyFormat ff =
            it != kFloppyFormats.end() ? *it : FloppyFormat{0, kMediaF3_1Pt44_512, 0, 2, 18};
        g.mediaType = ff.mediaType;
        g.tracksPerCylinder = ff.heads;
        g.sectorsPerTrack = ff.sectorsPerTrack;
        // Example: 2000000 bytes at 512 bytes per sector gives 2000000 / (2 x 18 x 512) = 108
        // cylinders, with the remainder dropped.
        g.cylinders =
            it != kFloppyFormats.end()
                ? ff.cylinders
                : static_cast<std::int64_t>(
                      diskBytes / (std::uint64_t{ff.heads} * ff.sectorsPerTrack * f.sectorSize));
        return g;
    }
    g.mediaType = f.media == MediaClass::Removable ? kMediaRemovable : kMediaFixed;
    describeCylinders(g, diskBytes / f.sectorSize, kHeads, kSectorsPerTrack);
    return g;
}

std::optional<DiskGeometry> cdromGeometryOf(const DriveTarget& f) {
    if (f.media != MediaClass::Optical || !f.mediaPresent || f.sectorSize == 0)
        return std::nullopt;
    DiskGeometry g;
    g.mediaType = kMediaRemovable;
    g.bytesPerSector = f.sectorSize;
    describeCylinders(g, f.sizeBytes / f.sectorSize, kCdTracks, kCdSectorsPerTrack);
    return g;
}

std::optional<PartitionInformation> partitionInfoOf(const DriveTarget& f) {
    if (!f.mediaPresent)
        return std::nullopt;
    PartitionInformation p;
    // Sizes above INT64_MAX are clamped, because the fields are signed.
    p.partitionLength = static_cast<std::int64_t>(std::min<std::uint64_t>(f.sizeBytes, INT64_MAX));
    if (f.partition) {
        p.startingOffset =
            static_cast<std::int64_t>(std::min<std::uint64_t>(f.partitionStart, INT64_MAX));
        p.partitionNumber = f.partitionNumber;
        // The sectors before the partition, capped to 32 bits; 0 when the sector size is unknown.
        const std::uint64_t hidden = f.sectorSize != 0 ? f.partitionStart / f.sectorSize : 0;
        p.hiddenSectors = static_cast<std::uint32_t>(std::min<std::uint64_t>(hidden, UINT32_MAX));
    }
    return p;
}

LinuxRawHandle::LinuxRawHandle(DriveTarget facts, int fd, bool direct, bool canRead)
    : facts_(std::move(facts)),
      fd_(fd),
      direct_(direct),
      canRead_(canRead),
      alignment_(kImageAlignment) {
    // The map's facts may be stale, so they are refreshed from the descriptor before any query.
    refresh();
}

LinuxRawHandle::~LinuxRawHandle() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The descriptor knows the medium as it is now (a card may have been put in since the map
// was built); the map's facts stand where it cannot say.
void LinuxRawHandle::refresh() {
    // A query-only handle without a descriptor keeps the map's facts as they are.
    if (fd_ < 0)
        return;
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        return;
    if (S_ISREG(st.st_mode)) {
        facts_.sizeBytes = static_cast<std::uint64_t>(st.st_size);
        // A file has no logical sector size of its own, so the map's stands and only the alignment
        // follows it.
        alignment_ = std::max<std::size_t>(kImageAlignment, facts_.sectorSize);
    } else if (S_ISBLK(st.st_mode)) {
        std::uint64_t bytes = 0;
        if (::ioctl(fd_, BLKGETSIZE64, &bytes) == 0)
            facts_.sizeBytes = bytes;
        int logical = 0;
        // Only a power of two from 512 to 65536 is taken; any other answer keeps the map's sector
        // size.
        if (::ioctl(fd_, BLKSSZGET, &logical) == 0 && logical >= 512 && logical <= 65536 &&
            (logical & (logical - 1)) == 0)
            facts_.sectorSize = static_cast<std::uint32_t>(logical);
        alignment_ = facts_.sectorSize;
    }
    // A device that reports zero bytes, such as a reader without a card, counts as having no
    // medium.
    facts_.mediaPresent = facts_.sizeBytes > 0;
    if (!facts_.partition)
        facts_.wholeDiskBytes = facts_.sizeBytes;
}

std::optional<std::size_t> LinuxRawHandle::readAt(std::uint64_t offset,
                                                  std::span<std::uint8_t> buffer) {
    // A query-only handle refuses reads even when it holds a descriptor.
    if (!canRead_)
        return std::nullopt;
    return read(offset, buffer);
}

std::optional<std::size_t> LinuxRawHandle::read(std::uint64_t offset,
                                                std::span<std::uint8_t> buffer) {
    // pread takes a signed off_t, so offsets beyond INT64_MAX cannot be asked for.
    if (fd_ < 0 || offset > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    if (buffer.empty())
        return std::size_t{0};
    if (!direct_)
        return readFull(offset, buffer);
    // O_DIRECT needs offset, length and buffer address all aligned. If any one is off, the read
    // goes through the bounce buffer.
    const bool aligned = offset % alignment_ == 0 && buffer.size() % alignment_ == 0 &&
                         reinterpret_cast<std::uintptr_t>(buffer.data()) % alignment_ == 0;
    auto n = aligned ? readFull(offset, buffer) : readBounced(offset, buffer);
    // EINVAL from an unbuffered read is taken as the device rejecting O_DIRECT. Once the flag is
    // cleared, the whole request is read again buffered.
    if (!n && errno == EINVAL && dropDirect())
        return readFull(offset, buffer);
    return n;
}

// Reads until the buffer is full or the end is reached.
std::optional<std::size_t> LinuxRawHandle::readFull(std::uint64_t offset,
                                                    std::span<std::uint8_t> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        if (direct_ && done % alignment_ != 0)
            break;  // an unbuffered read stops short only at the end
    }
    return done;
}

// Unbuffered reads of any range: whole aligned blocks into the bounce buffer, then the wanted
// bytes out of it.
std::optional<std::size_t> LinuxRawHandle::readBounced(std::uint64_t offset,
                                                       std::span<std::uint8_t> buffer) {
    if (!bounce_.valid()) {
        // Allocated on the first bounced read and kept for later ones. It holds at least one
        // aligned block.
        bounce_ = AlignedBuffer(std::max(kBounceSize, alignment_),
                                std::max<std::size_t>(alignment_, 4096));
        if (!bounce_.valid()) {
            errno = ENOMEM;
            return std::nullopt;
        }
    }
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::uint64_t pos = offset + done;
        // Example with 512-byte alignment, offset 1000 and 100 bytes: start is 512, head is 488,
        // and want is 588, rounded up to 1024. 1024 bytes are read from 512, and bytes 488 to 587
        // of them are copied out.
        const std::uint64_t start = pos - pos % alignment_;
        const std::size_t head = static_cast<std::size_t>(pos - start);
        std::size_t want = head + (buffer.size() - done);
        want = (want + alignment_ - 1) / alignment_ * alignment_;
        // A request larger than the bounce buffer takes several rounds, each starting at the next
        // aligned block.
        want = std::min(want, bounce_.size());
        auto n = readFull(start, bounce_.span().first(want));
        if (!n)
            return std::nullopt;
        // The medium ends before the first wanted byte.
        if (*n <= head)
            break;
        const std::size_t take = std::min(*n - head, buffer.size() - done);
        std::memcpy(buffer.data() + done, bounce_.data() + head, take);
        done += take;
        // A short read means the end of the medium was reached, so no further round can yield
        // more.
        if (*n < want)
            break;
    }
    return done;
}

// The device refused an unbuffered read: go on buffered.
bool LinuxRawHandle::dropDirect() {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT) != 0)
        return false;
    // From now on read takes the buffered path for every request.
    direct_ = false;
    return true;
}

std::optional<DiskGeometry> LinuxRawHandle::driveGeometry() {
    return driveGeometryOf(facts_);
}

std::optional<DiskGeometry> LinuxRawHandle::cdromGeometry() {
    return cdromGeometryOf(facts_);
}

std::optional<PartitionInformation> LinuxRawHandle::partitionInfo() {
    return partitionInfoOf(facts_);
}

bool LinuxRawHandle::checkVerify() {
    // Picks up a medium put in or taken out since the handle was opened.
    refresh();
    if (!facts_.mediaPresent)
        return false;
    if (fd_ < 0)
        return true;  // no rights to read: the catalogue's word stands
    std::vector<std::uint8_t> sector(facts_.sectorSize);
    // Goes through read, not readAt, so a query-only handle with a descriptor can still try the
    // first sector.
    auto n = read(0, sector);
    return n && *n > 0;
}

std::unique_ptr<RawHandle> openDriveTarget(const DriveTarget& target, OpenAccess access,
                                           std::ostream& err) {
    int flags = O_RDONLY | O_CLOEXEC;
    bool direct = access == OpenAccess::ReadUnbuffered;
    // Only queries open with O_NONBLOCK, and only ReadUnbuffered asks for O_DIRECT.
    if (access == OpenAccess::QueryOnly)
        flags |= O_NONBLOCK;
    int fd = ::open(target.path.c_str(), flags | (direct ? O_DIRECT : 0));
    // A node or file system that rejects O_DIRECT at open gets a buffered descriptor instead.
    if (fd < 0 && errno == EINVAL && direct) {
        direct = false;
        fd = ::open(target.path.c_str(), flags);
    }
    if (fd < 0) {
        const int e = errno;
        const bool noRights = e == EACCES || e == EPERM;
        // A query can still be answered without a descriptor when rights are missing or there is
        // no medium, once stat shows the path is still the mapped one.
        if (access == OpenAccess::QueryOnly && (noRights || e == ENOMEDIUM)) {
            struct stat st {};
            if (::stat(target.path.c_str(), &st) != 0)
                return nullptr;
            if (!sameIdentity(st, target)) {
                reportIdentity(err, target);
                return nullptr;
            }
            DriveTarget facts = target;
            if (e == ENOMEDIUM)
                facts.mediaPresent = false;
            // fd -1, no O_DIRECT and no reads: the handle answers only from these facts.
            return std::make_unique<LinuxRawHandle>(std::move(facts), -1, false, false);
        }
        if (noRights)
            err << "cannot open " << target.path << " for reading: " << std::strerror(e)
                << "; reading it needs read access to the node (run as root or as a member of"
                   " the group that owns it, usually \"disk\")\n";
        return nullptr;
    }
    struct stat st {};
    // The check is made on the opened descriptor, not the path, so what is read is what was
    // checked.
    if (::fstat(fd, &st) != 0 || !sameIdentity(st, target)) {
        reportIdentity(err, target);
        ::close(fd);
        return nullptr;
    }
    // A query-only open that did get a descriptor still cannot be read through readAt.
    return std::make_unique<LinuxRawHandle>(target, fd, direct, access != OpenAccess::QueryOnly);
}

}  // namespace platform
