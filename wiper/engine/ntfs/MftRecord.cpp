/*
 * Reads and edits one MFT file record held in the caller's buffer, taking every header field as
 * little-endian through platform::LeReader at fixed offsets. usaPlace checks where the
 * update-sequence array lies, and both ApplyFixups and ProtectFixups use it, so they refuse the
 * same records. Attributes and GetFileName walk the attribute headers from the first-attribute
 * offset, each step bounded by the bytes in use. A record read from disk needs ApplyFixups before
 * it is parsed, because the last word of each 512 bytes holds the sequence number until then.
 * ProtectFixups puts that number back before the record is written.
 */
#include "wiper/engine/ntfs/MftRecord.h"

#include <algorithm>

#include "platform/base/ByteOrder.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace mft {

namespace {

// Byte offsets of the header fields within a record.
constexpr std::size_t kUsaOffsetField = 4;
constexpr std::size_t kUsaCountField = 6;
constexpr std::size_t kSequenceField = 16;
constexpr std::size_t kFirstAttributeField = 20;
constexpr std::size_t kFlagsField = 22;
constexpr std::size_t kBytesInUseField = 24;
constexpr std::size_t kBytesAllocatedField = 28;
constexpr std::size_t kBaseRecordField = 32;
constexpr std::size_t kNextAttributeIdField = 40;
// Layout a reset record gets: array at 0x30, first attribute no earlier than 0x38.
constexpr std::uint16_t kResetUsaOffset = 0x30;
constexpr std::uint16_t kResetFirstAttribute = 0x38;
// type, length, non-resident flag, name length, name offset, flags, id
constexpr std::uint32_t kMinAttributeLength = 16;

platform::LeReader reader(std::span<const std::uint8_t> bytes) {
    return platform::LeReader(bytes);
}

// Where the update-sequence array lies and how many entries it has; nothing when it does not
// cover the record in 512-byte steps.
struct UsaPlace {
    // Bytes from the record start.
    std::size_t offset;
    // Entries including the sequence number itself, so one more than the 512-byte blocks covered.
    std::size_t count;
};
// A 1024-byte record needs count 3, since (3-1)*512 = 1024, an even offset, and 6 array bytes
// inside the record. A 1000-byte record or count 2 on 1024 bytes gives nothing.
std::optional<UsaPlace> usaPlace(std::span<const std::uint8_t> record) {
    const auto r = reader(record);
    const auto offset = r.u16(kUsaOffsetField);
    const auto count = r.u16(kUsaCountField);
    if (!offset || !count || *count < 2 || record.size() % kFixupStride != 0 ||
        (*count - 1u) * kFixupStride != record.size() || !r.has(*offset, std::size_t{2} * *count) ||
        *offset % 2 != 0)
        return std::nullopt;
    return UsaPlace{*offset, *count};
}

}  // namespace

bool HasFileSignature(std::span<const std::uint8_t> record) {
    return record.size() >= 4 && record[0] == 'F' && record[1] == 'I' && record[2] == 'L' &&
           record[3] == 'E';
}

// A record too short for the flags reads as flags 0, so it counts as free.
bool IsInUse(std::span<const std::uint8_t> record) {
    return (reader(record).u16(kFlagsField).value_or(0) & 1) != 0;
}

std::optional<std::vector<Attribute>> Attributes(std::span<const std::uint8_t> record,
                                                 QString& error) {
    const auto r = reader(record);
    const auto first = r.u16(kFirstAttributeField);
    const auto inUse = r.u32(kBytesInUseField);
    // Bytes in use must lie within the record, so each later bound against inUse is also a bound
    // inside the buffer.
    if (!first || !inUse || *inUse > record.size()) {
        error = skarvel::LoadResString(skarvel::res::IDS_MFT_IN_USE_OUTSIDE);
        return std::nullopt;
    }
    std::vector<Attribute> list;
    std::size_t at = *first;
    for (;;) {
        const auto type = r.u32(at);
        // The type is read before the bounds test, so a walk past the buffer also ends here.
        if (!type || at + 4 > *inUse) {
            error = skarvel::FormatResString(skarvel::res::IDS_MFT_ATTRIBUTES_PAST, {*inUse});
            return std::nullopt;
        }
        if (*type == kEndOfAttributes)
            return list;
        const auto length = r.u32(at + 4);
        const auto nonResident = r.u8(at + 8);
        // The subtraction cannot wrap because at + 4 <= inUse held above. Lengths of at least 16
        // mean at always grows, so the walk ends.
        if (!length || !nonResident || *length < kMinAttributeLength || *length % 8 != 0 ||
            *length > *inUse - at) {
            error = skarvel::FormatResString(skarvel::res::IDS_MFT_ATTRIBUTE_LENGTH,
                                             {std::uint64_t{at}});
            return std::nullopt;
        }
        list.push_back({at, *type, *length, *nonResident != 0});
        at += *length;
    }
}

// For a 1024-byte record with count 3, the words at 510 and 1022 are compared with the number and
// replaced by the array entries at offset+2 and offset+4.
bool ApplyFixups(std::span<std::uint8_t> record, QString& error) {
    const auto place = usaPlace(record);
    if (!place) {
        error = skarvel::FormatResString(skarvel::res::IDS_MFT_USA_MISFIT,
                                         {std::uint64_t{record.size()}});
        return false;
    }
    const auto r = reader(record);
    // Cannot be empty: usaPlace checked that all count words lie inside the record.
    const std::uint16_t usn = *r.u16(place->offset);
    bool matched = true;
    for (std::size_t i = 1; i < place->count; ++i) {
        const std::size_t end = i * kFixupStride - 2;
        // A mismatch does not stop the loop, so every word is restored either way.
        if (*r.u16(end) != usn)
            matched = false;
        const std::uint16_t saved = *r.u16(place->offset + 2 * i);
        platform::putLe16(record, end, saved);
    }
    if (!matched)
        error = skarvel::LoadResString(skarvel::res::IDS_MFT_USN_MISMATCH);
    return matched;
}

// Copies the current last word of each block into the array, then stamps the number already held
// at the array's start. The number itself is left as it was.
bool ProtectFixups(std::span<std::uint8_t> record) {
    const auto place = usaPlace(record);
    if (!place)
        return false;
    const auto r = reader(record);
    const std::uint16_t usn = *r.u16(place->offset);
    for (std::size_t i = 1; i < place->count; ++i) {
        const std::size_t end = i * kFixupStride - 2;
        platform::putLe16(record, place->offset + 2 * i, *r.u16(end));
        platform::putLe16(record, end, usn);
    }
    return true;
}

// Lenient where Attributes is strict. Missing fields read as 0, bytes in use are clipped to the
// buffer, and lengths need not be multiples of 8.
QString GetFileName(std::span<const std::uint8_t> record, QString& note) {
    const auto r = reader(record);
    const std::size_t inUse =
        std::min<std::size_t>(r.u32(kBytesInUseField).value_or(0), record.size());
    std::size_t at = r.u16(kFirstAttributeField).value_or(0);
    const QString pastEnd = QStringLiteral("HIT End of MFT recording while searching fn attr");
    for (;;) {
        const auto type = r.u32(at);
        if (!type || at + 4 > inUse) {
            note = pastEnd;
            return {};
        }
        // A zero type ends the search quietly, as the end marker does, with note untouched.
        if (*type == 0 || *type == kEndOfAttributes)
            return {};
        const auto length = r.u32(at + 4);
        // The minimum length of 16 keeps the walk moving forward.
        if (!length || *length < kMinAttributeLength || *length > inUse - at) {
            note = pastEnd;
            return {};
        }
        if (*type != kFileName) {
            at += *length;
            continue;
        }
        // A missing flag byte is taken as non-resident.
        if (r.u8(at + 8).value_or(1) != 0) {
            note = QStringLiteral("Non-resident file name!!!");
            return {};
        }
        // The value starts at the offset stored at +20 of the resident header. The name's length
        // in units is at +64 of the value and its UTF-16 units start at +66.
        const std::size_t value = at + r.u16(at + 20).value_or(0);
        const auto count = r.u8(value + 64);
        // The whole name must lie within this attribute, not only within the record.
        if (!count || value + 66 + std::size_t{2} * *count > at + *length) {
            note = pastEnd;
            return {};
        }
        QString name;
        for (std::size_t i = 0; i < *count; ++i) {
            const std::uint16_t unit = *r.u16(value + 66 + 2 * i);
            if (unit == 0)
                break;
            // For example, unit 0x00E9 gives U+00E9, while 0x4E2D gives 0x2D.
            name += QChar(static_cast<char16_t>(unit & 0xFF));
        }
        return name;
    }
}

// With count 3, (0x30 + 6 + 7) & ~7 = 0x38, so bytes in use are 0x40. With count 9, (48 + 18 + 7)
// & ~7 = 0x48, so bytes in use are 0x50. A missing count is taken as 0.
bool ResetFreeRecord(std::span<std::uint8_t> record, std::uint32_t recordBytes) {
    const auto r = reader(record);
    const std::uint32_t count = r.u16(kUsaCountField).value_or(0);
    // The first attribute follows the array on an 8-byte boundary.
    const std::uint32_t first =
        std::max<std::uint32_t>(kResetFirstAttribute, (kResetUsaOffset + 2u * count + 7u) & ~7u);
    const std::uint32_t inUse = first + 8u;
    const auto allocated = r.u32(kBytesAllocatedField);
    // Every check runs before the first write, so a refused record stays as it was.
    if (!allocated || *allocated > recordBytes || *allocated > record.size() || *allocated < inUse)
        return false;
    platform::putLe64(record, kBaseRecordField, 0);
    platform::putLe16(record, kUsaOffsetField, kResetUsaOffset);
    platform::putLe16(record, kSequenceField, 0);
    platform::putLe16(record, kFirstAttributeField, static_cast<std::uint16_t>(first));
    platform::putLe16(record, kFlagsField, 0);
    platform::putLe32(record, kBytesInUseField, inUse);
    platform::putLe16(record, kNextAttributeIdField, 0);
    // The fill starts at 0x30, so it clears the array and the attribute area as well. Bytes past
    // bytes allocated are left alone.
    std::fill(record.begin() + kResetUsaOffset, record.begin() + *allocated, std::uint8_t{0});
    return true;
}

}  // namespace mft
