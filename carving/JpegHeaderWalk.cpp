#include "carving/JpegHeaderWalk.h"

#include "platform/base/ByteOrder.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;

constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp1 = 0xE1;
// The names that begin the APP0 segment (JFIF and its extension) and the APP1 segment (Exif,
// XMP), as far as they tell them apart.
constexpr std::array<std::array<std::uint8_t, 5>, 2> kApp0Names = {
    {{'J', 'F', 'I', 'F', 0}, {'J', 'F', 'X', 'X', 0}}};
constexpr std::array<std::array<std::uint8_t, 5>, 2> kApp1Names = {
    {{'E', 'x', 'i', 'f', 0}, {'h', 't', 't', 'p', ':'}}};

bool named(std::span<const std::uint8_t> name,
           const std::array<std::array<std::uint8_t, 5>, 2>& names) {
    return std::ranges::any_of(names, [&](const auto& n) { return std::ranges::equal(n, name); });
}

// Markers that stand alone, without a length: TEM, the restart markers, the start and the end
// of image. None of them belongs among the header segments behind the start of image.
bool standsAlone(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= kEndOfImage);
}

}  // namespace

bool JpegHeaderWalk::isJpegStart(std::span<const std::uint8_t> data) {
    return data.size() >= 3 && data[0] == kMarker && data[1] == kStartOfImage && data[2] == kMarker;
}

void JpegHeaderWalk::open(std::uint64_t position, std::span<const std::uint8_t> data,
                          std::uint64_t cap) {
    open_ = true;
    ended_ = false;
    start_ = position;
    next_ = position;
    cap_ = cap;
    vouched_ = false;
    follow(position, data);
}

void JpegHeaderWalk::follow(std::uint64_t position, std::span<const std::uint8_t> data) {
    const platform::BeReader be(data);
    while (!ended_ && next_ >= position) {
        const auto at =
            static_cast<std::size_t>(std::min<std::uint64_t>(next_ - position, data.size()));
        const auto marker = be.u8(at + 1);
        const auto length = be.u16(at + 2);
        if (!length)
            return;  // not in view yet
        if (be.u8(at) != kMarker) {
            ended_ = true;
        } else if (next_ == start_) {
            if (*marker == kStartOfImage)
                next_ += 2;
            else
                ended_ = true;
        } else if (*marker == kMarker) {
            ++next_;  // a fill byte before a marker
        } else if (*marker == 0 || standsAlone(*marker) || *length < 2) {
            ended_ = true;
        } else if (next_ + 2 + *length - start_ > cap_) {
            ended_ = true;
        } else if (next_ == start_ + 2 && (*marker == kApp0 || *marker == kApp1)) {
            // The first segment: an APP0 or APP1 segment vouches for the file by its name.
            const auto name = be.bytes(at + 4, 5);
            if (name.empty())
                return;  // not in view yet
            vouched_ = named(name, *marker == kApp0 ? kApp0Names : kApp1Names);
            ended_ = !vouched_;
            next_ += 2 + *length;
        } else {
            // Any other first segment is vouched for by the segment that follows it.
            vouched_ = vouched_ || next_ != start_ + 2;
            next_ += 2 + *length;
            ended_ = *marker == kStartOfScan;
        }
    }
}

bool JpegHeaderWalk::inside(std::uint64_t position, std::span<const std::uint8_t> data) {
    if (!open_)
        return false;
    follow(position, data);
    return vouched_ && position > start_ && position < next_;
}
