#pragma once
// The marker segments at the head of an open JPEG file, walked from its start of image as the
// scan's sectors arrive, and what they prove about a JPEG start on a later sector inside them.
//
// A camera keeps a whole JPEG (its thumbnail, with its own start of image) inside the APP1
// segment; such a start belongs to the open file. But the lengths the segments give are only
// the header's word: the first cluster of a deleted photo (a remnant) or a stray Exif header
// claims a segment that reaches over the next photo's start. So a later start counts as part of
// the open file only where that is proven:
// - it is where the Exif thumbnail lies, as IFD1's JPEGInterchangeFormat gives it, inside the
//   APP1 segment, and the bytes at that segment's end, where they are in view, are a marker;
// - or it lies inside the header, and every segment from the start of image up to the start of
//   scan ends on a marker, all of which the scan has in view by the time it reaches that start.
// Anywhere else (a segment's end not yet in view, or bytes there that are no marker) the later
// start wins and opens a file of its own: an overlap costs bytes, a lost photo costs the user.
//
// Each segment header and directory is read once, from the bytes in view (the sector and its
// look-ahead); the walk follows no segment beyond the cap.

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

    // True when a JPEG start on the sector at byte position `position`, whose bytes with the
    // look-ahead behind them are data, is proven part of the open JPEG (see above). Every
    // sector of the scan is passed in order, so that the walk sees each byte it needs.
    bool holds(std::uint64_t position, std::span<const std::uint8_t> data) {
        return open_ && holdsOpen(position, data);
    }

private:
    enum class Chain { Walking, Complete, Broken };

    bool holdsOpen(std::uint64_t position, std::span<const std::uint8_t> data);
    void follow(std::uint64_t position, std::span<const std::uint8_t> data);
    // An APP1 segment at `at` (relative to data) whose Exif header is in view; false when its
    // first bytes are not in view yet.
    bool noteExif(std::size_t at, std::span<const std::uint8_t> data, std::uint64_t end);
    void readDirectory(std::uint64_t position, std::span<const std::uint8_t> data);
    // The bytes at `where` should begin a segment and do not: the lengths before are wrong.
    void breakAt(std::uint64_t where);
    // The walk goes no further (the cap), though nothing contradicted it.
    void stop();

    bool open_ = false;
    Chain chain_ = Chain::Broken;
    std::uint64_t start_ = 0;  // position of the start of image
    std::uint64_t next_ = 0;   // position of the next marker the walk looks at
    // Where a marker was due and none was, when chain_ is Broken (UINT64_MAX: it stopped for
    // another reason).
    std::uint64_t brokenAt_ = 0;
    std::uint64_t headerEnd_ = 0;  // position of the start of scan (chain_ Complete)
    std::uint64_t cap_ = 0;

    // The Exif thumbnail: the APP1 segment that holds Exif, its TIFF header and the directory
    // the walk reads next (IFD0, then IFD1), and where IFD1 places the thumbnail.
    bool exifSeen_ = false;
    bool bigEndian_ = false;
    std::uint64_t tiff_ = 0;
    std::uint64_t app1End_ = 0;
    std::uint64_t directory_ = 0;  // 0: none to read
    int directoryIndex_ = 0;
    std::uint64_t thumbnail_ = 0;  // 0: none known
};
