#include "carving/HeaderLengths.h"

#include "platform/base/ByteOrder.h"

#include <algorithm>
#include <array>

namespace {

bool startsWith(std::span<const std::uint8_t> data, std::uint64_t at, const char (&text)[5]) {
    if (at > data.size() || data.size() - at < 4)
        return false;
    for (std::size_t k = 0; k < 4; ++k)
        if (data[static_cast<std::size_t>(at) + k] != static_cast<std::uint8_t>(text[k]))
            return false;
    return true;
}

}  // namespace

std::optional<std::uint64_t> bitmapFileLength(std::span<const std::uint8_t> data) {
    const platform::LeReader le(data);
    if (le.u8(0) != 'B' || le.u8(1) != 'M')
        return std::nullopt;
    const auto fileSize = le.u32(2);
    const auto pixelsAt = le.u32(10);
    const auto infoSize = le.u32(14);
    if (!fileSize || !pixelsAt || !infoSize)
        return std::nullopt;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::optional<std::uint16_t> planes;
    std::optional<std::uint16_t> depth;
    if (*infoSize == 12) {
        // The core header: 16-bit width and height.
        const auto w = le.u16(18);
        const auto h = le.u16(20);
        planes = le.u16(22);
        depth = le.u16(24);
        if (!w || !h)
            return std::nullopt;
        width = *w;
        height = *h;
    } else if (*infoSize >= 40 && *infoSize <= 124) {
        const auto w = le.u32(18);
        const auto h = le.u32(22);
        planes = le.u16(26);
        depth = le.u16(28);
        const auto compression = le.u32(30);
        // Plain pixels, or plain pixels with bit-field masks.
        if (!w || !h || !compression || (*compression != 0 && *compression != 3))
            return std::nullopt;
        const auto signedWidth = static_cast<std::int32_t>(*w);
        const auto signedHeight = static_cast<std::int32_t>(*h);  // below 0: rows top down
        if (signedWidth <= 0 || signedHeight == 0 || signedHeight == INT32_MIN)
            return std::nullopt;
        width = static_cast<std::uint64_t>(signedWidth);
        height = static_cast<std::uint64_t>(signedHeight < 0 ? -signedHeight : signedHeight);
    } else {
        return std::nullopt;
    }
    constexpr std::array<std::uint16_t, 6> kDepths = {1, 4, 8, 16, 24, 32};
    if (planes != 1 || !depth || std::find(kDepths.begin(), kDepths.end(), *depth) == kDepths.end())
        return std::nullopt;
    if (width == 0 || height == 0 || *pixelsAt < 14 + std::uint64_t{*infoSize})
        return std::nullopt;
    const std::uint64_t rowBytes = (width * *depth + 31) / 32 * 4;
    const std::uint64_t length = *pixelsAt + rowBytes * height;  // below 2^64: 32-bit factors
    if (length != *fileSize)
        return std::nullopt;
    return length;
}

std::optional<std::uint64_t> riffFileLength(std::span<const std::uint8_t> data) {
    const platform::LeReader le(data);
    if (!startsWith(data, 0, "RIFF"))
        return std::nullopt;
    const auto size = le.u32(4);
    const auto firstChunk = le.u32(16);
    if (!size || !firstChunk)
        return std::nullopt;
    const std::uint64_t length = std::uint64_t{*size} + 8;
    // The form type, then the first chunk's header and its bytes.
    if (length < 12 + 8 + std::uint64_t{*firstChunk})
        return std::nullopt;
    if (startsWith(data, length, "RIFF"))
        return std::nullopt;
    return length;
}
