// libFuzzer target for the length of a TIFF-structured file read from its directories: the
// input is the look-ahead behind a sector. A length is only given for a TIFF header and is
// never zero.

#include "carving/TiffExtent.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    const auto length = tiffFileLength(input);
    if (length && (!isTiffHeader(input) || *length == 0))
        __builtin_trap();
    return 0;
}
