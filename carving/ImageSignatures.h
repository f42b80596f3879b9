#pragma once
// The built-in table of magic patterns that the picture and video detector combines into its
// rules: 31 entries, each a byte pattern expected at a fixed offset from the start of a sector.

#include <QString>
#include <QStringView>
#include <cstdint>
#include <span>
#include <vector>

struct MagicEntry {
    std::int32_t offset = 0;          // where the pattern lies in the sector
    std::vector<std::uint8_t> bytes;  // the pattern; its size is the pattern length
    QString type;                     // type name without a point, e.g. "JPG"
};

// Turns a pattern written as groups of "\xHH" into its bytes. Each "\x" followed by at least two
// characters gives one byte; two characters that are not both hexadecimal digits give 0. The
// length is the text length divided by 4: missing bytes are 0, surplus ones are dropped.
std::vector<std::uint8_t> parseMagicPattern(QStringView text);

// The shared table, built once on first use (at the latest when the unit starts) and released at
// program end.
std::span<const MagicEntry> imageSignatures();

// True when the entry's pattern lies completely within data and equals the bytes there. Nothing
// outside data is read.
bool matchesMagic(const MagicEntry& entry, std::span<const std::uint8_t> data);
