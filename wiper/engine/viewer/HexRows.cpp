/*
 * Formats one hex-dump row from a span of bytes and the address of its first byte.
 */
#include "wiper/engine/viewer/HexRows.h"

namespace {

const char kDigits[] = "0123456789ABCDEF";

}  // namespace

QString HexRowText(std::span<const std::uint8_t> data, std::uint64_t baseOffset, int row) {
    const std::uint64_t start = std::uint64_t(row) * kHexRowBytes;
    // Address of the row's first byte: base 0x200 with row 3 gives "0000000000000230".
    QString line = QStringLiteral("%1").arg(baseOffset + start, 16, 16, QLatin1Char('0'));
    line += QLatin1String("  ");
    QString characters;
    // Each byte takes three characters and the eighth one more, so a row has 16 + 2 + 49 + 1 + 16
    // = 84 characters, padded the same way past the end of data.
    for (int i = 0; i < kHexRowBytes; ++i) {
        const std::uint64_t at = start + static_cast<std::uint64_t>(i);
        if (at < data.size()) {
            const std::uint8_t byte = data[at];
            line += QLatin1Char(kDigits[byte >> 4]);
            line += QLatin1Char(kDigits[byte & 0x0F]);
            characters += byte >= 0x20 && byte <= 0x7E ? QLatin1Char(char(byte)) : QLatin1Char('.');
        } else {
            line += QLatin1String("  ");
            characters += QLatin1Char(' ');
        }
        line += QLatin1Char(' ');
        if (i == 7)
            line += QLatin1Char(' ');
    }
    line += QLatin1Char(' ');
    return line + characters;
}
