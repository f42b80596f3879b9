#pragma once
// Small cards on which a length a header claims reaches over other files, run through the photo,
// video and file scans of both recovery programs: the first sectors of a deleted photo (its APP1
// segment claims more than is left of it) with a photo behind, a stray Exif header claiming
// 0xFFF0 bytes, the first sectors of a bitmap and of a TIFF with photos inside the length their
// headers claim, an AVI whose RIFF size is shorter than its chunks, a chance gzip header inside
// a photo's APP1 segment, and photos whose thumbnails start on a sector inside their APP1
// segment. Every placed file (not the remnants) must come back complete from the scans named.
//
// The files are cut from pictures and a movie made by the test tools, once per build:
// - "photo.jpg", "other.jpg": 240 x 180 photos with camera tags and a 160 x 120 thumbnail that
//   starts on a 512-byte boundary inside the APP1 segment (ImageMagick, exiftool);
// - "picture.bmp": 160 x 120, 24 bits (ImageMagick);
// - "picture.tif": 160 x 120, uncompressed, its directory right behind the header (ImageMagick,
//   then exiftool, which writes the directory first);
// - "clip.avi": two seconds of Motion JPEG (ffmpeg).

#include "support/BuildFixture.h"
#include "support/BuiltSuite.h"
#include "support/FileEndCards.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace testsupport {

namespace claimedlengths {

using fileendcards::Layout;
using fileendcards::layoutOf;
using fileendcards::readBytes;

enum Scans : unsigned { kPhotoScan = 1, kVideoScan = 2, kFileScan = 4 };

// A file laid on a card at byte `at` (from the card's first file sector); `scans` name the scans
// that must bring it back complete (0: a remnant, of which nothing is asked).
struct Piece {
    QByteArray bytes;
    std::uint64_t at = 0;
    unsigned scans = 0;
    const char* what = "";
};

struct Card {
    const char* what;
    // The pieces, cut from the fixture's files; empty with a failure when they cannot be.
    std::function<std::vector<Piece>(const BuiltFixture&)> lay;
};

inline constexpr std::uint64_t kSectorBytes = 512;
inline constexpr std::uint64_t kFirstSector = 16;

// The card: 16 empty sectors, the pieces from there on, then 1 MiB of free space (zeros).
inline std::vector<std::uint8_t> cardBytes(const std::vector<Piece>& pieces) {
    std::uint64_t end = 0;
    for (const Piece& p : pieces)
        end = std::max<std::uint64_t>(end, p.at + static_cast<std::uint64_t>(p.bytes.size()));
    const std::uint64_t sectors = kFirstSector + (end + kSectorBytes - 1) / kSectorBytes + 2048;
    std::vector<std::uint8_t> bytes(sectors * kSectorBytes, 0);
    for (const Piece& p : pieces)
        std::copy(p.bytes.begin(), p.bytes.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(kFirstSector * kSectorBytes + p.at));
    return bytes;
}

inline std::uint64_t sectorRounded(qsizetype bytes) {
    return (static_cast<std::uint64_t>(bytes) + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
}

inline BuiltFixture makeClaimedLengthFiles() {
    const QString recipe = QStringLiteral(
        "convert plasma 240x180 seeds 21 23, thumbnails 160x120 seeds 22 24; exiftool Canon "
        "thumbnail on 512; bmp 160x120 seed 25; tif 160x120 seed 26 exiftool; ffmpeg mjpeg avi "
        "64x48 2s");
    if (const QString tool = missingTool({"convert", "exiftool", "ffmpeg"}); !tool.isEmpty())
        return {{}, tool + " is not installed", true};
    return buildFixture("claimed-lengths", recipe, [](const QString& dir) -> QString {
        QString log;
        const auto run = [&](const QString& tool, const QStringList& args) {
            return runTool(tool, args, &log, dir);
        };
        const auto plasma = [&](int seed, const char* size, const QString& out) {
            return run("convert",
                       {"-seed", QString::number(seed), "-size", size, "plasma:fractal", out});
        };
        if (!plasma(21, "240x180", "plain1.jpg") || !plasma(22, "160x120", "thumb1.jpg") ||
            !plasma(23, "240x180", "plain2.jpg") || !plasma(24, "160x120", "thumb2.jpg") ||
            !run("convert", {"-seed", "25", "-size", "160x120", "plasma:fractal", "-type",
                             "TrueColor", "BMP3:picture.bmp"}) ||
            !run("convert", {"-seed", "26", "-size", "160x120", "plasma:fractal", "-type",
                             "TrueColor", "-compress", "none", "picture.tif"}) ||
            !run("exiftool", {"-q", "-overwrite_original", "-Make=Canon", "picture.tif"}) ||
            !run("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc=size=64x48:rate=10:duration=2", "-c:v", "mjpeg", "clip.avi"}))
            return log;
        for (const auto& [plain, thumb, out] :
             {std::tuple{"plain1.jpg", "thumb1.jpg", "photo.jpg"},
              std::tuple{"plain2.jpg", "thumb2.jpg", "other.jpg"}}) {
            if (QString why = fileendcards::cameraPhoto(dir + "/" + plain, dir + "/" + thumb,
                                                        dir + "/" + out, &Layout::thumbnail);
                !why.isEmpty())
                return why;
            const std::optional<Layout> layout = layoutOf(readBytes(dir + "/" + out));
            // The remnant of the first 2048 bytes must claim more than it holds.
            if (!layout || layout->app1End <= 4096)
                return QStringLiteral("the APP1 segment of %1 is too short").arg(out);
        }
        const QByteArray tiff = readBytes(dir + "/picture.tif");
        if (!tiff.startsWith(QByteArray("II*\0\x08\0\0\0", 8)))
            return QStringLiteral("picture.tif does not hold its directory at 8");
        return {};
    });
}

// The table.
inline std::vector<Card> cards() {
    const auto file = [](const BuiltFixture& f, const char* name) {
        return readBytes(f.file(name));
    };
    // A remnant of `cut` bytes of `name`, then photo.jpg and other.jpg one after another on the
    // sectors behind it.
    const auto remnantThenPhotos = [file](const char* name, qsizetype cut) {
        return [file, name, cut](const BuiltFixture& f) {
            const QByteArray photo = file(f, "photo.jpg");
            const auto second = static_cast<std::uint64_t>(cut) + sectorRounded(photo.size());
            return std::vector<Piece>{
                {file(f, name).left(cut), 0, 0, name},
                {photo, static_cast<std::uint64_t>(cut), kPhotoScan | kFileScan, "photo.jpg"},
                {file(f, "other.jpg"), second, kPhotoScan | kFileScan, "other.jpg"}};
        };
    };
    return {
        {"RemnantWithALongApp1SegmentThenAPhoto",
         [file](const BuiltFixture& f) {
             return std::vector<Piece>{
                 {file(f, "photo.jpg").left(2048), 0, 0, "remnant"},
                 {file(f, "other.jpg"), 2048, kPhotoScan | kFileScan, "other.jpg"}};
         }},
        {"StrayExifHeaderClaiming0xFFF0ThenAPhoto",
         [file](const BuiltFixture& f) {
             QByteArray stray(
                 "\xFF\xD8\xFF\xE1\xFF\xF0"
                 "Exif\0\0",
                 12);
             stray.append(QByteArray(1024 - stray.size(), '\0'));
             return std::vector<Piece>{
                 {stray, 0, 0, "stray header"},
                 {file(f, "other.jpg"), 1024, kPhotoScan | kFileScan, "other.jpg"}};
         }},
        {"RemnantBitmapWithPhotosInsideItsLength", remnantThenPhotos("picture.bmp", 2048)},
        {"RemnantTiffWithPhotosInsideItsLength", remnantThenPhotos("picture.tif", 2048)},
        {"AviWithARiffSizeShorterThanItsChunks",
         [file](const BuiltFixture& f) {
             QByteArray avi = file(f, "clip.avi");
             const auto size = static_cast<std::uint32_t>(avi.size() / 4);
             for (int k = 0; k < 4; ++k)
                 avi[4 + k] = static_cast<char>(size >> (8 * k));
             return std::vector<Piece>{{avi, 0, kVideoScan | kFileScan, "clip.avi"}};
         }},
        {"FalseGzipHeaderInsideAnApp1Segment",
         [file](const BuiltFixture& f) {
             // Inside the thumbnail's compressed bytes: 1F 8B 08 with reserved flag bits set.
             QByteArray photo = file(f, "photo.jpg");
             const std::optional<Layout> layout = layoutOf(photo);
             const qsizetype at = layout ? layout->thumbnail + 512 : 0;
             if (!layout || at + 4 > layout->app1End) {
                 ADD_FAILURE() << "photo.jpg has no sector inside its thumbnail";
                 return std::vector<Piece>{};
             }
             photo.replace(at, 4, QByteArray("\x1F\x8B\x08\xE0", 4));
             return std::vector<Piece>{{photo, 0, kPhotoScan | kFileScan, "photo.jpg"},
                                       {file(f, "other.jpg"), sectorRounded(photo.size()),
                                        kPhotoScan | kFileScan, "other.jpg"}};
         }},
        {"PhotosWithTheirThumbnailsOnASector",
         [file](const BuiltFixture& f) {
             const QByteArray photo = file(f, "photo.jpg");
             return std::vector<Piece>{{photo, 0, kPhotoScan | kFileScan, "photo.jpg"},
                                       {file(f, "other.jpg"), sectorRounded(photo.size()),
                                        kPhotoScan | kFileScan, "other.jpg"}};
         }},
    };
}

// A suite over the table: the files are made once for the suite.
template <typename Base>
class ClaimedLengthSuite : public BuiltSuite<Base, makeClaimedLengthFiles>,
                           public ::testing::WithParamInterface<Card> {
protected:
    using BuiltSuite<Base, makeClaimedLengthFiles>::fixture_;
    // The pieces of this case's card; every piece read.
    std::vector<Piece> pieces() const {
        std::vector<Piece> laid = this->GetParam().lay(*fixture_);
        for (const Piece& p : laid)
            EXPECT_FALSE(p.bytes.isEmpty()) << p.what;
        EXPECT_FALSE(laid.empty());
        return laid;
    }
    // The pieces the scan must bring back that none of the outputs starts with, by name;
    // empty when every one came back.
    static std::string missing(const std::vector<Piece>& laid, unsigned scan,
                               const std::vector<QByteArray>& outputs) {
        std::string lost;
        for (const Piece& p : laid) {
            if ((p.scans & scan) != 0 &&
                std::none_of(outputs.begin(), outputs.end(),
                             [&](const QByteArray& o) { return o.startsWith(p.bytes); }))
                lost += std::string(lost.empty() ? "" : ", ") + p.what;
        }
        return lost;
    }
};

inline void PrintTo(const Card& c, std::ostream* out) {
    *out << c.what;
}

}  // namespace claimedlengths

}  // namespace testsupport
