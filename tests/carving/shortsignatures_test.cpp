// Matches of the shipped database's short records (three pattern bytes or fewer) open a file
// only where the bytes behind the pattern are what the format fixes, and a RIFF size the chunks
// do not bear out gives a file no length: one sector each, examined as the first of a scan.

#include "SigDbTestSupport.h"
#include "carving/SignatureCarver.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A sector of 4 KiB (with its look-ahead) holding the given bytes at the given offsets.
Bytes sector(std::initializer_list<std::pair<std::size_t, Bytes>> at) {
    Bytes b(4096, 0x20);
    for (const auto& [offset, bytes] : at)
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(offset));
    return b;
}

// Transport stream packet headers at 0, 188 and 376 (4, 196 and 388 with time stamps), each
// with the given adaptation field control and adaptation field length.
Bytes packets(std::size_t first, std::uint8_t control, std::uint8_t adaptation) {
    Bytes b = sector({});
    for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t at = first + k * (first == 0 ? 188 : 192);
        b[at] = 0x47;
        b[at + 1] = 0x01;
        b[at + 2] = 0x00;
        b[at + 3] = static_cast<std::uint8_t>(control << 4 | k);
        b[at + 4] = adaptation;
    }
    return b;
}

TEST_F(SigDbFixture, ShortSignaturesOpenAFileOnlyWhereTheirFormatHolds) {
    TFileSigDataBase db;
    db.fileName = QStringLiteral(TEMBRIX_BINARY_DIR "/bin/filsigdm.dat");
    ASSERT_TRUE(db.reload());
    db.buildIndex();
    struct Row {
        const char* what;
        Bytes data;
        const char* extension;  // nullptr: no file opens
        std::int64_t size = 0;
    };
    const Row cases[] = {
        {"gzip", sector({{0, {0x1F, 0x8B, 0x08, 0x08, 0, 0, 0, 0, 0, 3}}}), "GZ"},
        {"gzip with reserved flags", sector({{0, {0x1F, 0x8B, 0x08, 0xE0}}}), nullptr},
        {"JPEG", sector({{0, {0xFF, 0xD8, 0xFF, 0xE1, 0x10, 0x00}}}), "JPG"},
        {"JPEG, fill bytes first", sector({{0, {0xFF, 0xD8, 0xFF, 0xFF, 0xDB, 0x00, 0x43}}}),
         "JPG"},
        {"JPEG start of image, then no segment", sector({{0, {0xFF, 0xD8, 0xFF, 0x00, 0x10}}}),
         nullptr},
        {"JPEG start of image, then its end", sector({{0, {0xFF, 0xD8, 0xFF, 0xD9, 0x00}}}),
         nullptr},
        {"JPEG segment without length", sector({{0, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01}}}),
         nullptr},
        {"Flash movie", sector({{0, {'F', 'W', 'S', 10, 0x40, 0, 0, 0, 0x78}}}), "SWF", 0x40},
        {"Flash movie shorter than its header",
         sector({{0, {'F', 'W', 'S', 10, 9, 0, 0, 0, 0x78}}}), nullptr},
        {"compressed Flash movie", sector({{0, {'C', 'W', 'S', 10, 0, 1, 0, 0, 0x78, 0x9C}}}),
         "SWF"},
        {"compressed Flash movie, no zlib header",
         sector({{0, {'C', 'W', 'S', 10, 0, 1, 0, 0, 0x78, 0x9D}}}), nullptr},
        {"transport stream", packets(0, 1, 0), "TS"},
        {"transport stream, adaptation field and payload", packets(0, 3, 100), "TS"},
        {"transport stream, reserved control", packets(0, 0, 0), nullptr},
        {"transport stream, adaptation field short of its packet", packets(0, 2, 118), nullptr},
        {"time-stamped transport stream", packets(4, 1, 0), "MTS"},
        {"time-stamped transport stream, reserved control", packets(4, 0, 0), nullptr},
        // Left at all ones while recording: the size rule wraps to 7 bytes, which is no length.
        {"AVI whose size is all ones",
         sector({{0, bytesOf("RIFF\xFF\xFF\xFF\xFF"
                             "AVI LIST")},
                 {16, {0x10, 0, 0, 0}}}),
         "AVI", 0},
    };
    for (const Row& c : cases) {
        SignatureCarver carver;
        const SignatureCarver::Hit hit = carver.examine(db, 0, c.data);
        EXPECT_EQ(hit.sig != nullptr ? hit.sig->extension.toStdString() : std::string("<none>"),
                  c.extension != nullptr ? c.extension : "<none>")
            << c.what;
        EXPECT_EQ(hit.size, c.size) << c.what;
    }
}

}  // namespace
