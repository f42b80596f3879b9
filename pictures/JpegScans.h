#pragma once
// How many scans a JPEG file has, from its markers alone (nothing is decoded): a cheap look
// before a file is handed to a decoder that walks the whole picture once per scan.

#include <cstddef>
#include <cstdint>
#include <span>

// The scans of the JPEG file in `file`, counted up to limit + 1 (the count stops there). The
// walk follows the segments from the start marker to the end marker or the end of the bytes;
// the entropy-coded data of a scan ends at the first marker that is no restart marker. 0 when
// the bytes do not start with a JPEG start marker.
int CountJpegScans(std::span<const std::uint8_t> file, int limit);
