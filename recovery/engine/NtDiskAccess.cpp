#include "recovery/engine/NtDiskAccess.h"

#include "platform/base/Saturating.h"

#include <algorithm>
#include <cstring>

void applyDiskGeometry(const platform::DiskGeometry& disk, DriveGeometry& g) {
    g.removable = 0;
    g.cylinders = static_cast<std::uint32_t>(disk.cylinders);
    g.heads = disk.tracksPerCylinder;
    g.sectorsPerTrack = disk.sectorsPerTrack;
    g.bytesPerSector = disk.bytesPerSector;
    g.totalSectors = platform::saturatingProduct(
        static_cast<std::uint64_t>(std::max<std::int64_t>(disk.cylinders, 0)),
        disk.tracksPerCylinder, disk.sectorsPerTrack);
    if (disk.mediaType == platform::kMediaUnknown) {
        g.mediaKind = kGeoUnknown;
    } else if (disk.mediaType == platform::kMediaRemovable) {
        g.mediaKind = kGeoRemovable;
        g.removable = 1;
    } else if (disk.mediaType == platform::kMediaFixed) {
        g.mediaKind = kGeoFixed;
    } else if (disk.mediaType <= platform::kMediaLastFloppy) {
        g.mediaKind = kGeoFloppy;
        g.removable = 1;
    }
}

bool readThroughBuffer(platform::RawHandle& handle, platform::AlignedBuffer& buffer,
                       std::uint64_t offset, std::span<std::uint8_t> dest, std::size_t piece) {
    if (piece == 0)
        return false;
    std::size_t done = 0;
    while (done < dest.size()) {
        const std::size_t bytes = std::min(dest.size() - done, piece);
        const auto got = handle.readAt(offset, buffer.span().first(bytes));
        if (!got || *got != bytes)
            return false;
        std::memcpy(dest.data() + done, buffer.data(), bytes);
        done += bytes;
        offset += bytes;
    }
    return true;
}
