// Where the scans end the files they find, on cards laid out from files real tools make (see
// FileEndCards.h): a camera photo whose thumbnail starts on a sector inside its APP1 segment is
// one file, while a JPEG right behind another's segments is a file of its own; a bitmap whose
// header proves its length holds a chance match in its pixels; a movie followed by free space
// ends where its atoms or its RIFF length end. And on the cards of ClaimedLengthCards.h, a
// length a header claims never loses a file that starts inside it.

#include "ScanFixture.h"
#include "carving/filsigdb.h"
#include "support/ClaimedLengthCards.h"
#include "support/FileEndCards.h"

#include <QDir>
#include <QDirIterator>

#include <map>
#include <string>

namespace {

using testsupport::fileendcards::readBytes;

struct Laid {
    const char* file;  // of the fixture
    bool found;        // the scan finds a file at its first sector
    bool exact;        // the copy is the file, up to the end of its last sector
};

struct Card {
    const char* what;
    int mode;
    std::vector<Laid> files;  // one after another, each on the sector behind the one before
};

void PrintTo(const Card& c, std::ostream* out) {
    *out << c.what;
}

class FileEnds : public testsupport::fileendcards::CardsSuite<ScanFixture>,
                 public ::testing::WithParamInterface<Card> {};

TEST_P(FileEnds, EveryFileIsOneFileAndEndsAtItsEnd) {
    const Card& card = GetParam();

    // The files from sector 16 on, then 2 MiB of free space.
    const testsupport::fileendcards::LaidCard laidCard =
        testsupport::fileendcards::layCard(*fixture_, card.files);
    for (std::size_t i = 0; i < card.files.size(); ++i)
        ASSERT_FALSE(laidCard.files[i].isEmpty()) << card.files[i].file;
    const QString image = writeImage("card.img", laidCard.bytes.size(), {{0, laidCard.bytes}});

    TFileSigDataBase db;
    if (card.mode == kFiles) {
        ASSERT_TRUE(useBuildSignatures(db));
    }
    auto device = openImage(image);
    device->mountFileSystem();
    device->fullScan(card.mode);

    std::map<std::uint64_t, TRawFile*> found;
    for (TCustomFile* f : host_.files()) {
        auto* raw = dynamic_cast<TRawFile*>(f);
        ASSERT_NE(raw, nullptr);
        found[raw->startSector] = raw;
    }
    std::string names;
    for (const auto& [start, file] : found)
        names += " " + file->name.toStdString() + "@" + std::to_string(start);
    std::size_t expected = 0;
    const QString copies = path("copies");
    ASSERT_TRUE(QDir().mkpath(copies));
    for (std::size_t i = 0; i < card.files.size(); ++i) {
        const Laid& laid = card.files[i];
        SCOPED_TRACE(laid.file);
        const auto it = found.find(laidCard.starts[i]);
        if (!laid.found) {
            EXPECT_EQ(it, found.end());
            continue;
        }
        ++expected;
        ASSERT_NE(it, found.end()) << "found:" << names;
        ASSERT_TRUE(it->second->saveTo(copies + "/", nullptr));
        const QByteArray copy = readBytes(copies + "/" + it->second->name);
        const QByteArray& original = laidCard.files[i];
        if (laid.exact)
            EXPECT_TRUE(copy == original ||
                        copy == testsupport::fileendcards::sectorRounded(original))
                << "copy of " << copy.size() << " bytes, file of " << original.size();
        else
            EXPECT_TRUE(copy.startsWith(original)) << "copy of " << copy.size() << " bytes";
    }
    EXPECT_EQ(found.size(), expected) << "found:" << names;
}

INSTANTIATE_TEST_SUITE_P(
    Cards, FileEnds,
    ::testing::Values(
        // The thumbnail on a sector inside the APP1 segment starts nothing; the photo ends
        // where the next one begins. A video scan looks for no JPEG and finds nothing in it.
        Card{"CameraPhotosInPhotoMode",
             kPhotos,
             {{"camera.jpg", true, true}, {"camera.jpg", true, false}}},
        Card{"CameraPhotosInFileMode",
             kFiles,
             {{"camera.jpg", true, true}, {"camera.jpg", true, false}}},
        Card{"CameraPhotosInVideoMode",
             kVideos,
             {{"camera.jpg", false, false}, {"camera.jpg", false, false}}},
        // A photo right behind another's header segments is a file of its own.
        Card{"PhotoBehindHeaderInPhotoMode",
             kPhotos,
             {{"header.jpg", true, true}, {"camera.jpg", true, false}}},
        Card{"PhotoBehindHeaderInFileMode",
             kFiles,
             {{"header.jpg", true, true}, {"camera.jpg", true, false}}},
        // The sync bytes in the bitmap's pixels open no stream inside it.
        Card{"BitmapInFileMode", kFiles, {{"picture.bmp", true, true}}},
        Card{"BitmapInPhotoMode", kPhotos, {{"picture.bmp", true, true}}},
        // The free space behind a movie is no part of it.
        Card{"Mp4InFileMode", kFiles, {{"movie.mp4", true, true}}},
        Card{"AviInVideoMode", kVideos, {{"clip.avi", true, true}}},
        Card{"AviInFileMode", kFiles, {{"clip.avi", true, true}}}),
    [](const auto& p) { return std::string(p.param.what); });

using testsupport::claimedlengths::kFileScan;
using testsupport::claimedlengths::kPhotoScan;
using testsupport::claimedlengths::kVideoScan;

class ClaimedLengths : public testsupport::claimedlengths::ClaimedLengthSuite<ScanFixture> {};

// Each scan as the program runs it: the full scan, then the recovery into the work folder.
TEST_P(ClaimedLengths, EveryPlacedFileComesBackCompleteFromItsScans) {
    const std::vector<testsupport::claimedlengths::Piece> laid = pieces();
    const std::vector<std::uint8_t> bytes = testsupport::claimedlengths::cardBytes(laid);
    const QString image = writeImage("card.img", bytes.size(), {{0, bytes}});
    TFileSigDataBase db;
    ASSERT_TRUE(useBuildSignatures(db));
    for (const auto& [mode, scan] :
         {std::pair{kPhotos, kPhotoScan}, {kVideos, kVideoScan}, {kFiles, kFileScan}}) {
        SCOPED_TRACE(mode);
        host_.clear();
        auto device = openImage(image);
        device->mountFileSystem();
        device->fullScan(mode);
        const QString work = path(QStringLiteral("work%1").arg(mode));
        ASSERT_TRUE(QDir().mkpath(work));
        device->recoverFiles(host_.files(), work + "/", mode);
        std::vector<QByteArray> outputs;
        for (QDirIterator it(work, QDir::Files); it.hasNext();)
            outputs.push_back(readBytes(it.next()));
        EXPECT_EQ(missing(laid, scan, outputs), "") << outputs.size() << " files recovered";
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, ClaimedLengths,
                         ::testing::ValuesIn(testsupport::claimedlengths::cards()),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
