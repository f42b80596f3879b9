#pragma once
// Lengths that a file's own header proves, for the scans that carve files out of a medium.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

// The length of a bitmap ("BM") whose header agrees with itself: the file size field equals
// the pixel data offset plus the rows of uncompressed pixels its width, height and depth give
// (each row padded to four bytes). nullopt for any other bitmap, which may be compressed or
// carry what its header does not account for.
std::optional<std::uint64_t> bitmapFileLength(std::span<const std::uint8_t> data);

// Reads bytes of a file from offset `at` (from the file's start) into `into`: the number read,
// fewer at the end of the medium, 0 when none can be read.
using MoreBytes = std::function<std::size_t(std::uint64_t at, std::span<std::uint8_t> into)>;

// The length of a RIFF file ("RIFF", a size, a form type such as "AVI " or "WAVE", then chunks
// that each give their own size), as its chunks show it. The size field is believed when the
// chunks it holds end where it says (or cannot all be read); a second RIFF chunk right behind
// it (an extended AVI) makes the length unknown. A size shorter than its own chunks (a writer
// that left it at 0, or updated it before the last chunks) is not believed: the file runs on
// chunk by chunk to the end of the last one, up to bytes that are no chunk (free space, another
// file). Chunk headers beyond data are read through `more` (a few at most); without it, or
// where a chunk behind the size is damaged or the walk passes cap, the length is unknown. A
// size left at all ones gives a length beyond 4 GiB, which no scan believes.
std::optional<std::uint64_t> riffFileLength(std::span<const std::uint8_t> data,
                                            const MoreBytes& more = {},
                                            std::uint64_t cap = UINT64_MAX);
