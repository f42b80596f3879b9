/*
 * LeReader returns little-endian values of 8 to 64 bits at any offset, and an empty optional once
 * a read would pass the end. putLe16 and putLe32 write the low byte first and change nothing when
 * the value does not fit.
 */
#include "platform/base/ByteOrder.h"

#include <gtest/gtest.h>

#include <array>

using platform::LeReader;

TEST(ByteOrder, ReadsLittleEndianAndRefusesPastTheEnd) {
    const std::array<std::uint8_t, 9> b{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF};
    LeReader r(b);
    EXPECT_EQ(r.u16(0), 0x0201);
    EXPECT_EQ(r.u32(1), 0x05040302u);
    EXPECT_EQ(r.u64(0), 0x0807060504030201ull);
    EXPECT_EQ(r.u8(8), 0xFF);
    EXPECT_FALSE(r.u16(8).has_value());
    EXPECT_FALSE(r.u32(6).has_value());
    EXPECT_FALSE(r.u64(2).has_value());
    EXPECT_FALSE(r.u8(SIZE_MAX).has_value());
    EXPECT_TRUE(r.bytes(5, 5).empty());
}

TEST(ByteOrder, WritersStayInsideTheBuffer) {
    std::array<std::uint8_t, 4> b{};
    EXPECT_TRUE(platform::putLe32(b, 0, 0xA1B2C3D4u));
    EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0xD4, 0xC3, 0xB2, 0xA1}));
    EXPECT_FALSE(platform::putLe16(b, 3, 0xFFFF));
    EXPECT_EQ(b[3], 0xA1);
}
