#include "carving/JpegHeaderWalk.h"

#include "platform/base/ByteOrder.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kApp1 = 0xE1;

// The Exif header of an APP1 segment: "Exif", two zero bytes, then a TIFF header.
constexpr std::array<std::uint8_t, 6> kExifName = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::size_t kExifTiff = 4 + kExifName.size();  // from the segment's marker
constexpr std::size_t kTiffHeader = 8;

constexpr std::uint16_t kThumbnailOffsetTag = 0x0201;  // JPEGInterchangeFormat
constexpr std::uint16_t kThumbnailLengthTag = 0x0202;  // JPEGInterchangeFormatLength
constexpr std::uint16_t kShortType = 3;
constexpr std::uint16_t kLongType = 4;
constexpr std::uint32_t kMaxExifEntries = 512;  // a directory in an APP1 segment holds a few dozen

// Markers that may begin a segment among the header segments, each with a length: the frame
// and table segments, the start of scan, restart interval, hierarchical frames, the APPn
// segments, comments and extensions. Not the restart markers, the start or end of image, the
// number of lines (only after a scan), nor bytes that are no marker at all (00, 01 TEM).
bool beginsSegment(std::uint8_t marker) {
    return marker >= 0xC0 && marker != kMarker && !(marker >= 0xD0 && marker <= 0xD9) &&
           marker != 0xDC;
}

// A 16- or 32-bit value of a TIFF structure in the byte order it names.
std::optional<std::uint32_t> tiffValue(std::span<const std::uint8_t> data, std::size_t at,
                                       std::size_t width, bool bigEndian) {
    if (width == 2) {
        const auto v =
            bigEndian ? platform::BeReader(data).u16(at) : platform::LeReader(data).u16(at);
        return v ? std::optional<std::uint32_t>(*v) : std::nullopt;
    }
    return bigEndian ? platform::BeReader(data).u32(at) : platform::LeReader(data).u32(at);
}

}  // namespace

bool JpegHeaderWalk::isJpegStart(std::span<const std::uint8_t> data) {
    return data.size() >= 3 && data[0] == kMarker && data[1] == kStartOfImage && data[2] == kMarker;
}

void JpegHeaderWalk::open(std::uint64_t position, std::span<const std::uint8_t> data,
                          std::uint64_t cap) {
    open_ = true;
    chain_ = Chain::Walking;
    start_ = position;
    next_ = position;
    brokenAt_ = 0;
    headerEnd_ = 0;
    cap_ = cap;
    exifSeen_ = false;
    bigEndian_ = false;
    tiff_ = 0;
    app1End_ = 0;
    directory_ = 0;
    directoryIndex_ = 0;
    thumbnail_ = 0;
    follow(position, data);
    readDirectory(position, data);
}

void JpegHeaderWalk::breakAt(std::uint64_t where) {
    chain_ = Chain::Broken;
    brokenAt_ = where;
}

void JpegHeaderWalk::stop() {
    chain_ = Chain::Broken;
    brokenAt_ = UINT64_MAX;
}

void JpegHeaderWalk::follow(std::uint64_t position, std::span<const std::uint8_t> data) {
    const platform::BeReader be(data);
    while (chain_ == Chain::Walking) {
        if (next_ < position) {
            stop();  // passed without ever being in view: nothing proves it
            return;
        }
        if (next_ - position >= data.size())
            return;  // not in view yet
        const auto at = static_cast<std::size_t>(next_ - position);
        const auto marker = be.u8(at + 1);
        if (!marker)
            return;
        if (data[at] != kMarker) {
            breakAt(next_);
        } else if (next_ == start_) {
            if (*marker == kStartOfImage)
                next_ += 2;
            else
                breakAt(next_);
        } else if (*marker == kMarker) {
            ++next_;  // a fill byte before a marker
        } else if (!beginsSegment(*marker)) {
            breakAt(next_);
        } else if (*marker == kStartOfScan) {
            chain_ = Chain::Complete;
            headerEnd_ = next_;
        } else {
            const auto length = be.u16(at + 2);
            if (!length)
                return;  // not in view yet
            const std::uint64_t end = next_ + 2 + *length;
            if (*length < 2) {
                breakAt(next_);
            } else if (end - start_ > cap_) {
                stop();
            } else {
                if (*marker == kApp1 && !exifSeen_ && !noteExif(at, data, end))
                    return;  // its Exif header is not in view yet
                next_ = end;
            }
        }
    }
}

bool JpegHeaderWalk::noteExif(std::size_t at, std::span<const std::uint8_t> data,
                              std::uint64_t end) {
    if (end - next_ < kExifTiff + kTiffHeader)
        return true;  // too short for an Exif header
    const auto header = platform::BeReader(data).bytes(at + 4, kExifName.size() + kTiffHeader);
    if (header.empty())
        return false;
    if (!std::ranges::equal(header.first(kExifName.size()), kExifName))
        return true;  // another APP1 segment (XMP); a later one may hold Exif
    const auto tiff = header.subspan(kExifName.size());
    const bool little = tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0;
    const bool big = tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42;
    if (!little && !big)
        return true;
    exifSeen_ = true;
    bigEndian_ = big;
    tiff_ = next_ + kExifTiff;
    app1End_ = end;
    const std::uint32_t first = *tiffValue(tiff, 4, 4, bigEndian_);
    if (first >= kTiffHeader) {
        directory_ = tiff_ + first;
        directoryIndex_ = 0;
    }
    return true;
}

void JpegHeaderWalk::readDirectory(std::uint64_t position, std::span<const std::uint8_t> data) {
    while (directory_ != 0) {
        if (directory_ < position || directory_ - position >= data.size()) {
            if (directory_ < position)
                directory_ = 0;  // passed: the thumbnail stays unknown
            return;
        }
        const auto at = static_cast<std::size_t>(directory_ - position);
        const auto count = tiffValue(data, at, 2, bigEndian_);
        if (!count)
            return;  // not in view yet
        const std::uint64_t size = 2 + std::uint64_t{*count} * 12 + 4;
        if (*count == 0 || *count > kMaxExifEntries || directory_ + size > app1End_) {
            directory_ = 0;
            return;
        }
        if (at + size > data.size())
            return;  // not in view yet
        if (directoryIndex_ == 0) {
            // IFD0: the next directory of its chain is IFD1, the thumbnail's.
            const std::uint32_t next = *tiffValue(data, at + 2 + *count * 12, 4, bigEndian_);
            directory_ = next >= kTiffHeader ? tiff_ + next : 0;
            directoryIndex_ = 1;
            continue;
        }
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        for (std::uint32_t i = 0; i < *count; ++i) {
            const std::size_t entry = at + 2 + std::size_t{i} * 12;
            const std::uint32_t tag = *tiffValue(data, entry, 2, bigEndian_);
            const std::uint32_t type = *tiffValue(data, entry + 2, 2, bigEndian_);
            if (type != kShortType && type != kLongType)
                continue;
            const std::uint32_t value =
                *tiffValue(data, entry + 8, type == kShortType ? 2 : 4, bigEndian_);
            if (tag == kThumbnailOffsetTag)
                offset = value;
            else if (tag == kThumbnailLengthTag)
                length = value;
        }
        directory_ = 0;
        const std::uint64_t thumbnail = tiff_ + offset;
        if (offset >= kTiffHeader && thumbnail + std::max<std::uint32_t>(length, 2) <= app1End_)
            thumbnail_ = thumbnail;
    }
}

bool JpegHeaderWalk::holdsOpen(std::uint64_t position, std::span<const std::uint8_t> data) {
    if (chain_ == Chain::Walking)
        follow(position, data);
    if (directory_ != 0)
        readDirectory(position, data);
    if (position <= start_)
        return false;
    if (chain_ == Chain::Complete && position < headerEnd_)
        return true;
    // The thumbnail, unless the bytes at its segment's end showed that the segment's length
    // is not the file's.
    return thumbnail_ != 0 && position == thumbnail_ &&
           !(chain_ == Chain::Broken && brokenAt_ <= app1End_);
}
