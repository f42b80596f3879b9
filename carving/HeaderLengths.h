#pragma once
// Lengths that a file's own header proves, for the scans that carve files out of a medium.

#include <cstdint>
#include <optional>
#include <span>

// The length of a bitmap ("BM") whose header agrees with itself: the file size field equals
// the pixel data offset plus the rows of uncompressed pixels its width, height and depth give
// (each row padded to four bytes). nullopt for any other bitmap, which may be compressed or
// carry what its header does not account for.
std::optional<std::uint64_t> bitmapFileLength(std::span<const std::uint8_t> data);

// The length a RIFF file ("RIFF", a size, a form type such as "AVI " or "WAVE") gives itself,
// the size field and the 8 bytes before it. nullopt when the size cannot be the file's: it does
// not hold the file's first chunk (a size a writer left at 0 while recording), or a second RIFF
// chunk of the same file (an extended AVI) follows right behind it in data. A size left at all
// ones gives a length beyond 4 GiB, which no scan believes.
std::optional<std::uint64_t> riffFileLength(std::span<const std::uint8_t> data);
