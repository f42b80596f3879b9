// Feeds arbitrary sectors to the picture and video detector. The first byte picks the scan mode,
// the rest is the sector with the bytes behind it, of which the detector is given the first 2 KiB
// as its look-ahead and may read the others through its medium (the last chunks of a RIFF file).
// One detector serves every input, so the movie context and the walk over a JPEG's header carry
// from one input to the next as they do from sector to sector in a scan.

#include "carving/imagedet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static TImageDetection detector;
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> input(data, size);
    const auto mode = static_cast<std::int32_t>(input[0] % 4);
    static std::uint64_t position = 0;
    position += 512;
    const std::span<const std::uint8_t> medium = input.subspan(1);
    const std::uint64_t base = position;
    detector.setMedium([medium, base](std::uint64_t at, std::span<std::uint8_t> into) {
        if (at < base || at - base >= medium.size())
            return std::size_t{0};
        const auto from = static_cast<std::size_t>(at - base);
        const std::size_t n = std::min(into.size(), medium.size() - from);
        std::copy_n(medium.begin() + static_cast<std::ptrdiff_t>(from), n, into.begin());
        return n;
    });
    const QString type =
        detector.classify(position, medium.first(std::min<std::size_t>(medium.size(), 2048)), mode);
    detector.setMedium({});
    if (type.size() > 3)
        __builtin_trap();  // every type name of the table has three letters
    return 0;
}
