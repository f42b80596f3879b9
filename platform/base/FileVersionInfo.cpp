/*
 * Reads a fixed version block from a 64-bit little-endian ELF file with QFile. It checks the
 * header, locates the section header table, and takes the real count and name-table index from
 * section 0 when the header holds the escape values. It then loads the section-name table and
 * scans the sections in order for the named one. From that section it reads exactly
 * kFixedFileInfoSize bytes and hands them to parseFixedFileInfo. Each read goes through readRange,
 * so offsets from a damaged file cannot point past its end.
 */
#include "platform/base/FileVersionInfo.h"

#include "platform/base/ByteOrder.h"

#include <QFile>
#include <string_view>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kSectionName = ".tembrix_version";

// ELF64 header and section-header fields we use (offsets in bytes).
constexpr std::size_t kElfHeaderSize = 64;
constexpr std::uint32_t kElfMagic = 0x464C457Fu;  // 0x7F 'E' 'L' 'F'
constexpr std::size_t kEiClass = 4, kEiData = 5;
constexpr std::uint8_t kElfClass64 = 2, kElfDataLsb = 1;
constexpr std::size_t kEShoff = 0x28, kEShentsize = 0x3A, kEShnum = 0x3C, kEShstrndx = 0x3E;
constexpr std::size_t kShName = 0, kShType = 4, kShOffset = 24, kShSize = 32, kShLink = 40;
constexpr std::size_t kSectionHeaderSize = 64;
constexpr std::uint32_t kShtNobits = 8;
constexpr std::uint16_t kShnXindex = 0xFFFF;
// No string table of section names comes near this; it bounds what a damaged file makes us read.
constexpr std::uint64_t kMaxNameTable = 16u << 20;

// The section-header fields used here, copied out of one table entry.
struct Section {
    std::uint32_t name = 0;
    std::uint32_t type = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint32_t link = 0;
};

// Reads length bytes at offset, or nothing when they do not all lie inside the file.
std::optional<std::vector<std::uint8_t>> readRange(QFile& file, std::uint64_t offset,
                                                   std::uint64_t length) {
    const auto fileSize = static_cast<std::uint64_t>(file.size());
    // Comparing against fileSize - offset, rather than adding offset + length, keeps huge values
    // from wrapping round.
    if (offset > fileSize || length > fileSize - offset)
        return std::nullopt;
    if (!file.seek(static_cast<qint64>(offset)))
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (length > 0 && file.read(reinterpret_cast<char*>(bytes.data()),
                                static_cast<qint64>(length)) != static_cast<qint64>(length))
        return std::nullopt;
    return bytes;
}

std::optional<Section> sectionAt(const LeReader& table, std::size_t index, std::size_t entrySize) {
    // Entries are entrySize apart, which may be more than the 64 bytes whose fields are read.
    const std::size_t base = index * entrySize;
    auto name = table.u32(base + kShName);
    auto type = table.u32(base + kShType);
    auto offset = table.u64(base + kShOffset);
    auto size = table.u64(base + kShSize);
    auto link = table.u32(base + kShLink);
    if (!name || !type || !offset || !size || !link)
        return std::nullopt;
    return Section{*name, *type, *offset, *size, *link};
}

// The NUL-terminated name at offset in the name table; empty when it runs past the table.
std::string_view nameAt(std::span<const std::uint8_t> names, std::uint32_t offset) {
    if (offset >= names.size())
        return {};
    const auto* begin = reinterpret_cast<const char*>(names.data()) + offset;
    const std::size_t room = names.size() - offset;
    std::size_t length = 0;
    while (length < room && begin[length] != '\0')
        ++length;
    // A name with no NUL before the table ends counts as unnamed, so it never matches.
    if (length == room)
        return {};
    return {begin, length};
}

}  // namespace

std::optional<FixedFileInfo> parseFixedFileInfo(std::span<const std::uint8_t> block) {
    LeReader r(block);
    if (!r.has(0, kFixedFileInfoSize))
        return std::nullopt;
    // After the has() check all thirteen reads lie inside the block, so each u32 is dereferenced
    // without a test.
    std::uint32_t w[13];
    for (std::size_t i = 0; i < 13; ++i)
        w[i] = *r.u32(i * 4);
    if (w[0] != kFixedFileInfoSignature)
        return std::nullopt;
    return FixedFileInfo{w[0], w[1], w[2], w[3],  w[4],  w[5], w[6],
                         w[7], w[8], w[9], w[10], w[11], w[12]};
}

std::optional<FixedFileInfo> readFileVersion(const std::string& path) {
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;

    auto header = readRange(file, 0, kElfHeaderSize);
    if (!header)
        return std::nullopt;
    LeReader h(*header);
    if (h.u32(0) != kElfMagic)
        return std::nullopt;
    if (h.u8(kEiClass) != kElfClass64 || h.u8(kEiData) != kElfDataLsb)
        return std::nullopt;

    // The header was read as exactly 64 bytes, so these fields at 0x28 to 0x3F all lie inside it.
    const std::uint64_t shoff = *h.u64(kEShoff);
    const std::uint16_t entrySize = *h.u16(kEShentsize);
    std::uint64_t count = *h.u16(kEShnum);
    std::uint32_t nameIndex = *h.u16(kEShstrndx);
    // An entry shorter than 64 bytes would put kShSize and kShLink past its end.
    if (shoff == 0 || entrySize < kSectionHeaderSize)
        return std::nullopt;

    // Very large files keep the true section count and name-table index in section 0.
    if (count == 0 || nameIndex == kShnXindex) {
        auto first = readRange(file, shoff, entrySize);
        if (!first)
            return std::nullopt;
        auto zero = sectionAt(LeReader(*first), 0, entrySize);
        if (!zero)
            return std::nullopt;
        if (count == 0)
            count = zero->size;
        if (nameIndex == kShnXindex)
            nameIndex = zero->link;
    }
    const auto fileSize = static_cast<std::uint64_t>(file.size());
    // Bounding count by fileSize / entrySize keeps count * entrySize from overflowing. For
    // example, a 1 MiB file with 64-byte entries allows at most 16384 sections.
    if (count == 0 || count > fileSize / entrySize || nameIndex >= count)
        return std::nullopt;

    auto tableBytes = readRange(file, shoff, count * entrySize);
    if (!tableBytes)
        return std::nullopt;
    LeReader table(*tableBytes);

    auto nameSection = sectionAt(table, nameIndex, entrySize);
    // A NOBITS section has no bytes in the file, so its offset and size cannot be read as a name
    // table.
    if (!nameSection || nameSection->type == kShtNobits || nameSection->size > kMaxNameTable)
        return std::nullopt;
    auto names = readRange(file, nameSection->offset, nameSection->size);
    if (!names)
        return std::nullopt;

    // The first section with the wanted name decides: a wrong type or a short size ends the search
    // with nothing instead of trying later sections.
    for (std::size_t i = 0; i < count; ++i) {
        auto section = sectionAt(table, i, entrySize);
        if (!section || nameAt(*names, section->name) != kSectionName)
            continue;
        if (section->type == kShtNobits || section->size < kFixedFileInfoSize)
            return std::nullopt;
        // Only the first 52 bytes are read; a longer section's extra bytes are ignored.
        auto block = readRange(file, section->offset, kFixedFileInfoSize);
        if (!block)
            return std::nullopt;
        return parseFixedFileInfo(*block);
    }
    return std::nullopt;
}

}  // namespace platform
