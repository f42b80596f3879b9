#pragma once
// The length of a TIFF-structured file (TIFF, and camera raw files built on it such as CR2,
// NEF and DNG) read from its own directories: the furthest byte that a directory, an
// out-of-line value, a strip, a tile or an embedded JPEG reaches. The bytes given are read
// first; a directory or offset array beyond them is read through `more` when one is given
// (a few blocks at most, so that a hostile header costs little), else the length is unknown.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

// Reads the file's bytes from offset `at` (from the file's start) into `into`; the number of
// bytes read, fewer at the end of the medium or 0 when they cannot be read.
using TiffMoreBytes = std::function<std::size_t(std::uint64_t at, std::span<std::uint8_t> into)>;

// True when data begins with a TIFF header ("II" 42 or "MM" 42).
bool isTiffHeader(std::span<const std::uint8_t> data);

// The file's length, or nullopt when data is not a TIFF header, a directory is damaged or
// cannot be read, or the structure names nothing at all.
std::optional<std::uint64_t> tiffFileLength(std::span<const std::uint8_t> data,
                                            const TiffMoreBytes& more = {});

// The length, and where the directories place data blocks (strips, tiles, embedded JPEGs) on
// a 512-byte boundary of the file (any sector boundary is one): ascending, without repeats, at
// most kMaxTiffDataStarts of them. A file found inside the TIFF at one of them is the TIFF's
// own data.
inline constexpr std::size_t kMaxTiffDataStarts = 1024;
struct TiffExtent {
    std::uint64_t length = 0;
    std::vector<std::uint64_t> alignedStarts;
};
std::optional<TiffExtent> tiffExtent(std::span<const std::uint8_t> data,
                                     const TiffMoreBytes& more = {});
