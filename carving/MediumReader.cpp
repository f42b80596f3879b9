/*
 * Reads bytes from a sector-addressed medium. Each call rounds the byte range out to whole
 * sectors, reads them through readSectors and copies the asked bytes, skipping the offset into the
 * first sector. Fewer bytes come back at the medium's end or on a short read, and 0 when none.
 */
#include "carving/MediumReader.h"

#include <algorithm>
#include <vector>

MediumReader mediumBySectors(
    std::uint32_t sectorBytes, std::uint64_t totalSectors,
    std::function<std::uint32_t(std::uint64_t, std::uint32_t, std::span<std::uint8_t>)>
        readSectors) {
    return [=](std::uint64_t position, std::span<std::uint8_t> into) -> std::size_t {
        if (sectorBytes == 0 || into.empty())
            return 0;
        const std::uint64_t first = position / sectorBytes;
        if (first >= totalSectors)
            return 0;
        // Example: 512-byte sectors, position 1000, 600 bytes: first is 1, (488+600+511)/512 gives
        // 3 sectors, clipped to the medium.
        const std::uint64_t end = std::min(
            totalSectors,
            first + (position % sectorBytes + into.size() + sectorBytes - 1) / sectorBytes);
        const auto count = static_cast<std::uint32_t>(end - first);
        std::vector<std::uint8_t> sectors(std::size_t{count} * sectorBytes);
        // The min keeps a reader's claim of more sectors than asked from counting unread bytes.
        const std::uint32_t read = std::min(readSectors(first, count, sectors), count);
        const std::size_t skip = static_cast<std::size_t>(position % sectorBytes);
        const std::size_t got = std::size_t{read} * sectorBytes;
        // A short read that ends inside the skipped offset yields nothing.
        if (got <= skip)
            return 0;
        const std::size_t n = std::min(into.size(), got - skip);
        std::copy_n(sectors.begin() + static_cast<std::ptrdiff_t>(skip), n, into.begin());
        return n;
    };
}
