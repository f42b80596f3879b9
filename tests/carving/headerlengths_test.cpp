// Lengths a header proves (bitmaps, RIFF files) and the walk over a JPEG's header segments, on
// small hand-made headers: what is believed, what is not, and where the segments end.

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

// "RIFF", size, form type, then a first chunk of firstChunk bytes.
Bytes riff(std::uint32_t size, std::uint32_t firstChunk) {
    Bytes b(512, 0);
    for (const auto& [at, text] : {std::pair{0, "RIFF"}, {8, "AVI "}, {12, "LIST"}})
        for (int k = 0; k < 4; ++k)
            b[static_cast<std::size_t>(at + k)] = static_cast<std::uint8_t>(text[k]);
    putLe(b, 4, size, 4);
    putLe(b, 16, firstChunk, 4);
    return b;
}

TEST(HeaderLengths, ARiffLengthMustHoldItsFirstChunkAndEndTheFile) {
    Bytes extended = riff(200 - 8, 100);
    for (int k = 0; k < 4; ++k)
        extended[200 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>("RIFF"[k]);
    struct Case {
        const char* what;
        Bytes header;
        std::optional<std::uint64_t> length;
    };
    const Case cases[] = {
        {"its length", riff(600000, 300), 600008},
        {"left open at 0", riff(0, 300), std::nullopt},
        {"left open at all ones", riff(0xFFFFFFFF, 300), 0x100000007},
        {"too short for its first chunk", riff(100, 300), std::nullopt},
        {"a second RIFF chunk follows", extended, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(riffFileLength(c.header), c.length) << c.what;
}

// A JPEG start: SOI, then segments of the given markers and total lengths (marker included).
Bytes jpeg(const std::vector<std::pair<std::uint8_t, std::uint32_t>>& segments, std::size_t size) {
    Bytes b(size, 0);
    b[0] = 0xFF;
    b[1] = 0xD8;
    std::size_t at = 2;
    for (const auto& [marker, length] : segments) {
        b[at] = 0xFF;
        b[at + 1] = marker;
        b[at + 2] = static_cast<std::uint8_t>((length - 2) >> 8);
        b[at + 3] = static_cast<std::uint8_t>(length - 2);
        if (marker == 0xE1)
            std::copy_n("Exif", 5, b.begin() + static_cast<std::ptrdiff_t>(at + 4));
        at += length;
    }
    return b;
}

TEST(JpegHeaderWalk, SectorsInsideTheHeaderSegmentsAreInsideTheFile) {
    struct Case {
        const char* what;
        Bytes file;
        std::uint64_t cap;
        std::vector<std::pair<std::uint64_t, bool>> sectors;  // position, inside
    };
    // APP1 of 3000 bytes (to 3002), DQT to 3071, SOS to 3085; then compressed data.
    const Bytes camera = jpeg({{0xE1, 3000}, {0xDB, 69}, {0xDA, 14}}, 8192);
    Bytes fill = jpeg({{0xE1, 1022}}, 4096);  // to 1024, then fill bytes and APP2 to 3000
    fill[1024] = 0xFF;
    fill[1025] = 0xFF;
    fill[1026] = 0xFF;
    fill[1027] = 0xE2;
    fill[1028] = (3000 - 1028) >> 8;
    fill[1029] = (3000 - 1028) & 0xFF;
    const Case cases[] = {
        {"camera", camera, 1 << 20, {{512, true}, {2560, true}, {3072, true}, {3584, false}}},
        {"segment ends on a sector",
         jpeg({{0xE1, 1022}}, 4096),
         1 << 20,
         {{512, true}, {1024, false}, {1536, false}}},
        {"fill bytes before a marker", fill, 1 << 20, {{1024, true}, {2560, true}, {3072, false}}},
        {"segments beyond the cap", camera, 3050, {{512, true}, {2560, true}, {3072, false}}},
        {"no start of image", Bytes(4096, 0), 1 << 20, {{512, false}}},
        {"APP0 without its name", jpeg({{0xE0, 3000}}, 4096), 1 << 20, {{512, false}}},
        {"tables vouched for by the next segment",
         jpeg({{0xDB, 3000}, {0xC4, 100}}, 4096),
         1 << 20,
         {{512, false}, {2560, true}, {3072, true}, {3584, false}}},
        {"tables followed by no segment", jpeg({{0xDB, 3000}}, 4096), 1 << 20, {{512, false}}},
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
        for (const auto& [position, inside] : c.sectors)
            EXPECT_EQ(walk.inside(1000000 + position, view(position)), inside)
                << c.what << " at " << position;
    }
}

}  // namespace
