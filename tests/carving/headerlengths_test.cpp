// Lengths a header proves (bitmaps, RIFF files by their chunks) and the walk over a JPEG's header
// segments, on small hand-made headers: what is believed, what is not, and which starts inside a
// JPEG's header are proven its own.

#include "carving/HeaderLengths.h"
#include "carving/JpegHeaderWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void putLe(Bytes& b, std::size_t at, std::uint64_t value, int bytes) {
    for (int k = 0; k < bytes; ++k)
        b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (8 * k));
}

// A bitmap header with a 40-byte info header, pixels at 54.
Bytes bitmap(std::uint32_t fileSize, std::int32_t width, std::int32_t height, std::uint16_t depth,
             std::uint32_t compression = 0) {
    Bytes b(512, 0);
    b[0] = 'B';
    b[1] = 'M';
    putLe(b, 2, fileSize, 4);
    putLe(b, 10, 54, 4);
    putLe(b, 14, 40, 4);
    putLe(b, 18, static_cast<std::uint32_t>(width), 4);
    putLe(b, 22, static_cast<std::uint32_t>(height), 4);
    putLe(b, 26, 1, 2);
    putLe(b, 28, depth, 2);
    putLe(b, 30, compression, 4);
    return b;
}

TEST(HeaderLengths, ABitmapLengthIsBelievedOnlyWhenItsHeaderAgrees) {
    struct Case {
        const char* what;
        Bytes header;
        std::optional<std::uint64_t> length;
    };
    const Case cases[] = {
        {"640x480x24", bitmap(921654, 640, 480, 24), 921654},
        {"rows padded to four bytes", bitmap(54 + 4 * 3, 3, 3, 8), 54 + 12},
        {"top down", bitmap(54 + 4 * 2, 1, -2, 32), 54 + 8},
        {"size field disagrees", bitmap(921655, 640, 480, 24), std::nullopt},
        {"compressed", bitmap(921654, 640, 480, 24, 1), std::nullopt},
        {"no such depth", bitmap(921654, 640, 480, 23), std::nullopt},
        {"no rows", bitmap(54, 640, 0, 24), std::nullopt},
        {"cut header", Bytes{'B', 'M', 0x36, 0, 0, 0}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bitmapFileLength(c.header), c.length) << c.what;
}

// "RIFF", size, form type "AVI ", then chunks of the given names and sizes (padded to even),
// in a buffer of `size` bytes.
Bytes riff(std::uint32_t riffSize, const std::vector<std::pair<const char*, std::uint32_t>>& chunks,
           std::size_t size = 4096) {
    Bytes b(size, 0);
    const auto text = [&b](std::size_t at, const char* t) {
        for (int k = 0; k < 4; ++k)
            b[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(t[k]);
    };
    text(0, "RIFF");
    putLe(b, 4, riffSize, 4);
    text(8, "AVI ");
    std::size_t at = 12;
    for (const auto& [id, chunkSize] : chunks) {
        text(at, id);
        putLe(b, at + 4, chunkSize, 4);
        at += 8 + chunkSize + (chunkSize & 1);
    }
    return b;
}

TEST(HeaderLengths, ARiffFileEndsWhereItsChunksEnd) {
    Bytes extended = riff(200 - 8, {{"LIST", 100}});
    for (int k = 0; k < 4; ++k)
        extended[200 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>("RIFF"[k]);
    // A short size: the header list, then "movi" reaching beyond it, then the index.
    const Bytes shortSize = riff(100, {{"LIST", 40}, {"LIST", 1000}, {"idx1", 32}});
    Bytes nextFile = shortSize;
    for (int k = 0; k < 4; ++k)
        nextFile[1108 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>("RIFF"[k]);
    putLe(nextFile, 1112, 100, 4);
    Bytes damaged = riff(100, {{"LIST", 40}, {"LIST", 1000}, {"LIST", 2}});
    struct Case {
        const char* what;
        Bytes header;
        std::size_t view;  // bytes given; the rest is read through `more` when it is set
        bool more;
        std::optional<std::uint64_t> length;
    };
    const Case cases[] = {
        {"its length", riff(600000, {{"LIST", 300}}), 4096, false, 600008},
        {"chunks end at its length", riff(4 + 8 + 300 + 8 + 100, {{"LIST", 300}, {"JUNK", 100}}),
         4096, false, 428},
        {"an odd chunk padded", riff(4 + 8 + 301 + 1, {{"LIST", 301}}), 4096, false, 322},
        {"left open at all ones", riff(0xFFFFFFFF, {{"LIST", 300}}), 4096, false, 0x100000007},
        {"a second RIFF chunk follows", extended, 4096, false, std::nullopt},
        {"left at 0: its first chunk shows the end", riff(0, {{"LIST", 300}}), 4096, false, 320},
        {"short: movi and the index run on", shortSize, 4096, false, 1108},
        {"short, the index beyond the view", shortSize, 512, true, 1108},
        {"short, nothing to read the index with", shortSize, 512, false, std::nullopt},
        {"short, another file right behind", nextFile, 4096, false, 1108},
        {"short, a damaged chunk behind it", damaged, 4096, false, std::nullopt},
        {"short, beyond the cap", riff(100, {{"LIST", 40}, {"LIST", 0x7FFFFFF0}}), 4096, false,
         std::nullopt},
        {"cut header", Bytes{'R', 'I', 'F', 'F', 0, 1, 0, 0}, 8, false, std::nullopt},
    };
    for (const Case& c : cases) {
        MoreBytes more;
        if (c.more)
            more = [&c](std::uint64_t at, std::span<std::uint8_t> into) -> std::size_t {
                if (at >= c.header.size())
                    return 0;
                const std::size_t n = std::min<std::size_t>(
                    into.size(), c.header.size() - static_cast<std::size_t>(at));
                std::copy_n(c.header.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
                return n;
            };
        EXPECT_EQ(riffFileLength(std::span(c.header).first(std::min(c.view, c.header.size())), more,
                                 1 << 30),
                  c.length)
            << c.what;
    }
}

void putBe(Bytes& b, std::size_t at, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k)
        b[at + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - k)));
}

// A JPEG start: SOI, then segments of the given markers and total lengths (marker included).
// An APP1 segment holds an Exif header whose IFD1 places the thumbnail at `thumbnail` (from
// the file's start; 0: no IFD1), and a JPEG start is written there.
Bytes jpeg(const std::vector<std::pair<std::uint8_t, std::uint32_t>>& segments, std::size_t size,
           std::uint32_t thumbnail = 0) {
    Bytes b(size, 0x11);
    b[0] = 0xFF;
    b[1] = 0xD8;
    std::size_t at = 2;
    for (const auto& [marker, length] : segments) {
        b[at] = 0xFF;
        b[at + 1] = marker;
        putBe(b, at + 2, length - 2, 2);
        if (marker == 0xE1) {
            std::copy_n("Exif\0\0MM\0*", 10, b.begin() + static_cast<std::ptrdiff_t>(at + 4));
            const std::size_t tiff = at + 10;
            putBe(b, tiff + 4, 8, 4);  // IFD0 at 8: one entry, then IFD1 at 26
            putBe(b, tiff + 8, 1, 2);
            putBe(b, tiff + 10, 0x010F, 2);
            putBe(b, tiff + 22, thumbnail != 0 ? 26 : 0, 4);
            if (thumbnail != 0) {
                putBe(b, tiff + 26, 2, 2);  // IFD1: the thumbnail's offset and length
                putBe(b, tiff + 28, 0x0201, 2);
                putBe(b, tiff + 30, 4, 2);
                putBe(b, tiff + 32, 1, 4);
                putBe(b, tiff + 36, thumbnail - static_cast<std::uint32_t>(tiff), 4);
                putBe(b, tiff + 40, 0x0202, 2);
                putBe(b, tiff + 42, 4, 2);
                putBe(b, tiff + 44, 1, 4);
                putBe(b, tiff + 48, 400, 4);
                putBe(b, tiff + 52, 0, 4);
            }
        }
        at += length;
    }
    if (thumbnail != 0)
        std::copy_n("\xFF\xD8\xFF\xDB", 4, b.begin() + thumbnail);
    return b;
}

TEST(JpegHeaderWalk, AStartInsideTheHeaderIsTheFilesOnlyWhereThatIsProven) {
    struct Case {
        const char* what;
        Bytes file;
        std::uint64_t cap;
        std::vector<std::pair<std::uint64_t, bool>> sectors;  // position, held
    };
    // A camera's: APP1 of 3000 bytes (to 3002) with its thumbnail at 2560, DQT to 3071, SOS.
    const Bytes camera = jpeg({{0xE1, 3000}, {0xDB, 69}, {0xDA, 14}}, 8192, 2560);
    // The first sectors of a photo whose later ones hold another file: where its APP1 ends
    // there is no marker.
    Bytes remnant = jpeg({{0xE1, 3000}}, 8192, 2048);
    // A stray Exif header claiming 0xFFF0 bytes, its end far beyond the look-ahead.
    const Bytes stray = jpeg({{0xE1, 0xFFF2}}, 8192);
    Bytes fill = jpeg({{0xE0, 1022}}, 4096);  // to 1024, then fill bytes, APP2 to 3000, SOS
    fill[1024] = 0xFF;
    fill[1025] = 0xFF;
    fill[1026] = 0xFF;
    fill[1027] = 0xE2;
    putBe(fill, 1028, 3000 - 1028, 2);
    putBe(fill, 3000, 0xFFDA, 2);
    Bytes behind = jpeg({{0xE1, 1022}}, 4096);  // a photo right behind the segment
    std::copy_n("\xFF\xD8\xFF\xE0", 4, behind.begin() + 1024);
    const Case cases[] = {
        {"camera: the thumbnail, its segment ends on a marker",
         camera,
         1 << 20,
         {{512, false}, {2560, true}, {3072, false}}},
        {"thumbnail before its segment's end is in view",
         jpeg({{0xE1, 3000}, {0xDB, 69}, {0xDA, 14}}, 8192, 512),
         1 << 20,
         {{512, true}, {1024, false}}},
        {"remnant: no marker where its APP1 ends", remnant, 1 << 20, {{512, false}, {2048, false}}},
        {"stray Exif header", stray, 1 << 20, {{512, false}, {1024, false}}},
        {"a photo right behind the segment", behind, 1 << 20, {{512, false}, {1024, false}}},
        {"every segment to the start of scan in view",
         fill,
         1 << 20,
         {{1024, false}, {2560, true}}},
        {"tables first",
         jpeg({{0xDB, 3000}, {0xC4, 100}, {0xDA, 14}}, 4096),
         1 << 20,
         {{512, false}, {2560, true}, {3584, false}}},
        {"segments beyond the cap: the thumbnail still",
         camera,
         3050,
         {{512, false}, {2560, true}, {3072, false}}},
        {"no start of image", Bytes(4096, 0), 1 << 20, {{512, false}}},
    };
    for (const Case& c : cases) {
        // Each sector with a look-ahead of 1024 bytes at most, as far as the file reaches.
        const auto view = [&](std::uint64_t position) {
            const auto from = static_cast<std::size_t>(position);
            return std::span(c.file).subspan(from,
                                             std::min<std::size_t>(1024, c.file.size() - from));
        };
        JpegHeaderWalk walk;
        walk.open(1000000, view(0), c.cap);
        for (std::uint64_t position = 512; position < c.file.size(); position += 512) {
            const bool held = walk.holds(1000000 + position, view(position));
            for (const auto& [at, expected] : c.sectors)
                EXPECT_TRUE(at != position || held == expected) << c.what << " at " << position;
        }
    }
}

}  // namespace
