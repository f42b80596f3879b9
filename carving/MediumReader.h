#pragma once
// Reading the medium a scan examines at any byte position, for structures that reach beyond the
// look-ahead the scan holds (a camera raw file's far directories, the last chunks of a RIFF file
// whose size is short).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

// Reads bytes of the medium from byte position `position` into `into`; the number read, fewer
// at its end, 0 when they cannot be read.
using MediumReader =
    std::function<std::size_t(std::uint64_t position, std::span<std::uint8_t> into)>;

// A medium reader over whole-sector reads of a medium of totalSectors sectors:
// readSectors(first, count, into) fills into with count sectors and answers how many it read.
MediumReader mediumBySectors(std::uint32_t sectorBytes, std::uint64_t totalSectors,
                             std::function<std::uint32_t(std::uint64_t first, std::uint32_t count,
                                                         std::span<std::uint8_t> into)>
                                 readSectors);
