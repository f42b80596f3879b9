#pragma once
// The marker segments at the head of an open JPEG file, walked from its start of image as the
// scan's sectors arrive. Every segment gives its own length, so the walk knows how far the
// header reaches: a camera keeps a whole JPEG (its thumbnail, with its own start of image)
// inside the APP1 segment, and such a JPEG header on a sector inside the segments belongs to the
// open file; a JPEG header right behind the segments is a file of its own.
//
// A walk over bytes that only look like a JPEG start must not swallow the files behind them:
// the segments count once the file vouches for them, an APP0 or APP1 first segment by its
// name (JFIF, Exif, XMP), any other first segment by a marker segment right behind it.
//
// The walk ends at the start-of-scan segment (the compressed picture follows it), at the end of
// image, at bytes that are no marker segment, or where the segments would pass the cap. Each
// segment header is read once, from the bytes in view (the sector and its look-ahead).

#include <cstdint>
#include <span>

class JpegHeaderWalk {
public:
    // True when data begins with a start of image followed by a marker (FF D8 FF).
    static bool isJpegStart(std::span<const std::uint8_t> data);

    // A JPEG opens at byte position `position`, where data (with the look-ahead) begins; its
    // segments are followed no further than cap bytes from there.
    void open(std::uint64_t position, std::span<const std::uint8_t> data, std::uint64_t cap);
    // The open file is no JPEG (or the scan starts again).
    void close() { open_ = false; }

    // True when the sector at byte position `position`, whose bytes with the look-ahead behind
    // them are data, lies inside the segments of the open JPEG (behind its first byte and before
    // the end of the last segment walked). Sectors come in order.
    bool inside(std::uint64_t position, std::span<const std::uint8_t> data);

private:
    void follow(std::uint64_t position, std::span<const std::uint8_t> data);

    bool open_ = false;
    bool ended_ = false;
    bool vouched_ = false;     // the segments walked are the file's
    std::uint64_t start_ = 0;  // position of the start of image
    std::uint64_t next_ = 0;   // position of the next marker
    std::uint64_t cap_ = 0;
};
