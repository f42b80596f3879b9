#pragma once
// The length of a TIFF-structured file (TIFF, and camera raw files built on it such as CR2,
// NEF and DNG) read from its own directories: the furthest byte that a directory, an
// out-of-line value, a strip, a tile or an embedded JPEG reaches. Only the bytes given are
// read; when any directory or offset array lies beyond them, the length is unknown.

#include <cstdint>
#include <optional>
#include <span>

// True when data begins with a TIFF header ("II" 42 or "MM" 42).
bool isTiffHeader(std::span<const std::uint8_t> data);

// The file's length, or nullopt when data is not a TIFF header, a directory is damaged or
// lies beyond data, or the structure names nothing at all.
std::optional<std::uint64_t> tiffFileLength(std::span<const std::uint8_t> data);
