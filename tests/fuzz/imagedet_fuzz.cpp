// Feeds arbitrary sectors to the picture and video detector. The first byte picks the scan mode,
// the rest is the sector with the bytes behind it. One detector serves every input, so the movie
// context carries from one input to the next as it does from sector to sector in a scan.

#include "carving/imagedet.h"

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
    const QString type = detector.classify(position, input.subspan(1), mode);
    if (type.size() > 3)
        __builtin_trap();  // every type name of the table has three letters
    return 0;
}
