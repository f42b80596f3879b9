#pragma once
// One NTFS file record of the master file table (MFT), as the free-MFT-record scrubber reads and
// resets it: its header fields, its attributes, the update-sequence fix-ups and its file name.
// Fix-ups protect every 512 bytes of a record, whatever the sector size of the volume.
// Any thread; each call works on the buffer it is given.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mft {

inline constexpr std::uint32_t kAttributeList = 0x20;
inline constexpr std::uint32_t kFileName = 0x30;
inline constexpr std::uint32_t kData = 0x80;
inline constexpr std::uint32_t kEndOfAttributes = 0xFFFFFFFF;
// The bytes one update-sequence entry protects.
inline constexpr std::size_t kFixupStride = 512;

// One attribute header found in a record.
struct Attribute {
    std::size_t offset = 0;  // from the start of the record
    std::uint32_t type = 0;
    std::uint32_t length = 0;
    bool nonResident = false;
};

// True when the record begins with "FILE".
bool HasFileSignature(std::span<const std::uint8_t> record);
// True when the in-use flag (bit 0 of the flags) is set.
bool IsInUse(std::span<const std::uint8_t> record);

// The attributes from the first-attribute offset up to the end marker. Nothing, with the reason,
// when the list runs past the bytes in use or the record, or an attribute has an impossible
// length.
std::optional<std::vector<Attribute>> Attributes(std::span<const std::uint8_t> record,
                                                 QString& error);

// Puts the saved words back at the end of every 512 bytes. False, with the reason, when the
// update-sequence array does not cover the record in 512-byte steps or lies outside it (nothing
// changed), or when a word did not carry the update sequence number (every word replaced).
bool ApplyFixups(std::span<std::uint8_t> record, QString& error);
// The reverse before a write: saves the last word of every 512 bytes in the array and puts the
// update sequence number in its place. False when the array does not fit the record.
bool ProtectFixups(std::span<std::uint8_t> record);

// The name of the first $FILE_NAME attribute, each UTF-16 unit giving its low byte, up to the
// name length or a zero character; empty when there is none. note is set to the reason when the
// walk ran past the bytes in use or the name is not resident (the name is then empty).
QString GetFileName(std::span<const std::uint8_t> record, QString& note);

// Resets a free record in place: base record, sequence number, flags and next attribute id 0,
// update-sequence array at 0x30 (its count kept), the first attribute after the array (0x38 for
// up to three entries), bytes in use 8 past it, every byte from 0x30 up to bytes allocated zero.
// False, with nothing changed, when bytes allocated exceeds recordBytes or cannot hold that
// header.
bool ResetFreeRecord(std::span<std::uint8_t> record, std::uint32_t recordBytes);

}  // namespace mft
