/*
 * Checks two helpers for reading TIFF data. The first gives the byte size of each field type under
 * the two sets of known types. The second reads an unsigned value of the tried widths in either
 * byte order, and gives no value when the read would leave the buffer.
 */
#include "platform/base/TiffTypes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

// Photo finishing sizes values by the types 1 to 12 of TIFF 6.0; the length walk and the picture
// reader also know type 13 (IFD, 4 bytes). A type outside the set has no size.
TEST(TiffTypes, OneTableOfSizesWithTwoSets) {
    struct Row {
        std::uint16_t type;
        std::optional<std::uint32_t> upToDouble;
        std::optional<std::uint32_t> withIfd;
    };
    // Type 0, type 14 and 0xFFFF have no size in either set; only type 13 separates the two.
    const Row rows[] = {{0, {}, {}}, {1, 1, 1},   {2, 1, 1},    {3, 2, 2},
                        {4, 4, 4},   {5, 8, 8},   {6, 1, 1},    {7, 1, 1},
                        {8, 2, 2},   {9, 4, 4},   {10, 8, 8},   {11, 4, 4},
                        {12, 8, 8},  {13, {}, 4}, {14, {}, {}}, {0xFFFF, {}, {}}};
    for (const Row& r : rows) {
        EXPECT_EQ(tiffTypeSize(r.type, TTiffTypeSet::UpToDouble), r.upToDouble) << r.type;
        EXPECT_EQ(tiffTypeSize(r.type, TTiffTypeSet::WithIfd), r.withIfd) << r.type;
    }
}

TEST(TiffTypes, ValuesInEitherByteOrderStayInsideTheBytes) {
    const std::array<std::uint8_t, 5> b{0x12, 0x34, 0x56, 0x78, 0x9A};
    constexpr auto le = TTiffByteOrder::LittleEndian;
    constexpr auto be = TTiffByteOrder::BigEndian;
    EXPECT_EQ(tiffUnsigned(b, 4, 1, le), 0x9Au);
    EXPECT_EQ(tiffUnsigned(b, 0, 2, le), 0x3412u);
    EXPECT_EQ(tiffUnsigned(b, 0, 2, be), 0x1234u);
    // From offset 1, little-endian reads 34 56 78 9A with the last byte highest, giving
    // 0x9A785634.
    EXPECT_EQ(tiffUnsigned(b, 1, 4, le), 0x9A785634u);
    EXPECT_EQ(tiffUnsigned(b, 1, 4, be), 0x3456789Au);
    // Offset 2 plus four bytes would need index 5, past the last index 4.
    EXPECT_FALSE(tiffUnsigned(b, 2, 4, le).has_value());
    EXPECT_FALSE(tiffUnsigned(b, 4, 2, be).has_value());
    // Bytes 0 to 2 all exist, yet a width of three is refused.
    EXPECT_FALSE(tiffUnsigned(b, 0, 3, le).has_value());
    // An offset of SIZE_MAX must fail rather than wrap around when the width is added.
    EXPECT_FALSE(tiffUnsigned(b, SIZE_MAX, 1, be).has_value());
}
