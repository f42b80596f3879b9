#pragma once
// One row of a sector viewer: 16 bytes as the 16-digit lower-case address of the first, the
// bytes as upper-case pairs (an extra blank after the eighth) and the bytes as characters
// (0x20 to 0x7E as themselves, everything else as a point): 84 characters.

#include <QString>
#include <cstdint>
#include <span>

inline constexpr int kHexRowBytes = 16;
inline constexpr int kHexRowLength = 84;

// Row r of data shown at baseOffset; bytes past the end of data show as blanks.
QString HexRowText(std::span<const std::uint8_t> data, std::uint64_t baseOffset, int row);
