/*
 * Looks up TIFF field type sizes in one table and reads 1-, 2- or 4-byte unsigned values through a
 * little- or big-endian reader chosen by the byte order.
 */
#include "platform/base/TiffTypes.h"

#include "platform/base/ByteOrder.h"

#include <array>

namespace {

// Bytes of a value of types 1 (BYTE) to 13 (IFD): BYTE, ASCII, SHORT, LONG, RATIONAL, SBYTE,
// UNDEFINED, SSHORT, SLONG, SRATIONAL, FLOAT, DOUBLE, IFD.
constexpr std::array<std::uint8_t, 13> kTypeSizes = {1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
constexpr std::uint16_t kIfdType = 13;

template <typename Reader>
std::optional<std::uint32_t> readWidth(const Reader& r, std::size_t offset, std::size_t width) {
    switch (width) {
        case 1:
            return r.u8(offset);
        case 2:
            return r.u16(offset);
        case 4:
            return r.u32(offset);
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::uint32_t> tiffTypeSize(std::uint16_t type, TTiffTypeSet set) {
    // Without IFD the last type is 12, so type 13 gives nothing; e.g. type 5 (RATIONAL) gives
    // kTypeSizes[4], 8 bytes.
    const std::uint16_t last = set == TTiffTypeSet::WithIfd ? kIfdType : kIfdType - 1;
    if (type < 1 || type > last)
        return std::nullopt;
    return kTypeSizes[type - 1];
}

std::optional<std::uint32_t> tiffUnsigned(std::span<const std::uint8_t> bytes, std::size_t offset,
                                          std::size_t width, TTiffByteOrder order) {
    if (order == TTiffByteOrder::LittleEndian)
        return readWidth(platform::LeReader(bytes), offset, width);
    return readWidth(platform::BeReader(bytes), offset, width);
}
