// End to end on a real FAT32 card image made at test time (mkfs.fat, mtools, ImageMagick):
// every JPEG, kept or deleted, is found at its first cluster and its copy starts with the
// original's bytes.

#include "ScanFixture.h"
#include "support/CardImages.h"

#include <QDir>
#include <map>

namespace {

using testsupport::cardimages::fileBytes;
using testsupport::cardimages::kSides;

// Each photo on the card must come back from a photo scan at the sector where it starts, and
// nothing else may be found.
TEST_F(ScanFixture, EveryJpegOfAFatCardIsFoundAtItsCluster) {
    // The helper returns an empty string when every tool needed to build the card is present;
    // otherwise the test is skipped instead of failed.
    if (const QString missing = testsupport::missingFatCardTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const testsupport::BuiltFixture built = testsupport::fatCardImage();
    ASSERT_TRUE(built.error.isEmpty()) << built.error.toStdString();
    const QString card = built.file("card.img");
    std::map<QString, QByteArray> originals;
    std::map<std::uint64_t, QString> startOf;
    // Each nonempty line of starts.txt holds a start sector, a space, then a file name; everything
    // after the first space is the name, and the start maps to it.
    for (const QString& line : QString::fromUtf8(fileBytes(built.file("starts.txt"))).split('\n')) {
        if (line.isEmpty())
            continue;
        const QString name = line.section(' ', 1);
        startOf[line.section(' ', 0, 0).toULongLong()] = name;
        originals[name] = fileBytes(built.file(name));
    }
    // One photo per entry of kSides; a lost line or a repeated name leaves the map smaller and
    // stops the test here.
    ASSERT_EQ(originals.size(), std::size(kSides));

    auto device = openImage(card);
    device->mountFileSystem();
    device->fullScan(kPhotos);
    ASSERT_TRUE(QDir().mkpath(path("work")));
    device->recoverFiles(host_.files(), path("work") + "/", kPhotos);

    EXPECT_EQ(host_.count(), originals.size()) << "nothing but the photos is found";
    std::size_t matched = 0;
    for (const TCustomFile* f : host_.files()) {
        const auto* raw = dynamic_cast<const TRawFile*>(f);
        ASSERT_NE(raw, nullptr);
        // The sector from starts.txt must be in the same units as startSector for any found file
        // to match.
        const auto it = startOf.find(raw->startSector);
        if (it == startOf.end()) {
            ADD_FAILURE() << "found at sector " << raw->startSector << ", where no photo begins";
            continue;
        }
        const QByteArray copy = readAll(path("work") + "/" + f->name);
        // Only the start is compared, since a copy may run past the photo's own bytes.
        EXPECT_TRUE(copy.startsWith(originals[it->second])) << it->second.toStdString();
        ++matched;
    }
    EXPECT_EQ(matched, originals.size());
}

}  // namespace
