#include "carving/ShortSignatures.h"

#include "carving/filsigdb.h"
#include "platform/base/ByteOrder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

namespace {

bool patternStarts(const TSigPart& part, std::initializer_list<std::uint8_t> bytes) {
    return part.offset == 0 && part.pattern.size() >= bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), part.pattern.begin());
}

constexpr std::uint8_t kGzipDeflate = 8;
constexpr std::uint8_t kGzipReservedFlags = 0xE0;

bool gzipHolds(std::span<const std::uint8_t> data) {
    const platform::LeReader le(data);
    return le.u8(2) == kGzipDeflate && le.u8(3).has_value() &&
           (*le.u8(3) & kGzipReservedFlags) == 0;
}

constexpr std::size_t kMaxFillBytes = 16;

// Segments that may follow a start of image: frames (SOF0 to SOF15 with the Huffman and
// arithmetic tables among them), quantisation tables, restart interval, hierarchical
// progression, APPn, a JPEG-LS frame and comments.
bool beginsFile(std::uint8_t marker) {
    return (marker >= 0xC0 && marker <= 0xCF) || marker == 0xDB || marker == 0xDD ||
           marker == 0xDE || (marker >= 0xE0 && marker <= 0xEF) || marker == 0xF7 || marker == 0xFE;
}

bool jpegHolds(std::span<const std::uint8_t> data) {
    const platform::BeReader be(data);
    std::size_t at = 2;  // the marker byte behind the start of image
    while (be.u8(at + 1) == 0xFF && at < 2 + kMaxFillBytes)
        ++at;
    const auto marker = be.u8(at + 1);
    const auto length = be.u16(at + 2);
    return be.u8(at) == 0xFF && marker && beginsFile(*marker) && length && *length >= 2;
}

bool flashHolds(std::span<const std::uint8_t> data, bool compressed) {
    const platform::LeReader le(data);
    const auto version = le.u8(3);
    const auto length = le.u32(4);
    const auto first = le.u8(8);
    const auto second = le.u8(9);
    if (!version || *version == 0 || !length || !first || !second)
        return false;
    if (compressed) {
        // zlib: deflate, a window of at most 32 KiB, and a check that the two bytes pass.
        return (*first & 0x0F) == 8 && (*first >> 4) <= 7 &&
               ((std::uint32_t{*first} << 8) | *second) % 31 == 0 && *length >= 8;
    }
    // The frame rectangle (its field width in the first five bits), frame rate and count.
    const std::uint32_t rectBits = 5 + 4 * static_cast<std::uint32_t>(*first >> 3);
    return *length >= 8 + (rectBits + 7) / 8 + 4;
}

constexpr std::uint8_t kSyncByte = 0x47;
constexpr std::uint8_t kWholeAdaptation = 183;  // the adaptation field fills its packet

bool packetHolds(std::span<const std::uint8_t> data, std::int64_t sync) {
    const platform::BeReader be(data);
    const auto at = static_cast<std::size_t>(sync);
    const auto control = be.u8(at + 3);
    const auto adaptation = be.u8(at + 4);
    if (!control || !adaptation)
        return false;
    switch ((*control >> 4) & 3) {
        case 1:  // payload only
            return true;
        case 2:  // adaptation field only
            return *adaptation == kWholeAdaptation;
        case 3:  // both
            return *adaptation < kWholeAdaptation;
        default:  // reserved
            return false;
    }
}

bool isTransportSync(const TSigPart& part) {
    return part.pattern.size() == 1 && part.pattern[0] == kSyncByte && part.offset >= 0;
}

}  // namespace

bool shortSignatureHolds(const TFileSig& sig, std::span<const std::uint8_t> data) {
    if (sig.getSigPartsLen() > kShortSignatureBytes)
        return true;
    const TSigPart& first = sig.parts[0];
    if (patternStarts(first, {0x1F, 0x8B}))
        return gzipHolds(data);
    if (patternStarts(first, {0xFF, 0xD8, 0xFF}))
        return jpegHolds(data);
    if (patternStarts(first, {'F', 'W', 'S'}) || patternStarts(first, {'C', 'W', 'S'}))
        return flashHolds(data, first.pattern[0] == 'C');
    const bool transport = std::ranges::all_of(
        sig.parts, [](const TSigPart& p) { return !p.defined() || isTransportSync(p); });
    if (transport && first.defined())
        return std::ranges::all_of(sig.parts, [&](const TSigPart& p) {
            return !p.defined() || packetHolds(data, p.offset);
        });
    return true;
}
