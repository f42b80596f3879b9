// The FAT consistency check on cards made with mkfs.fat and mtools and changed entry by entry,
// beside fsck.fat's verdict on the same image: an entry after a folder's end mark is read as
// fsck.fat reads it (a live one refuses the volume, deleted ones do not), and "." and ".." are a
// subfolder's first two entries only (anywhere else such a name, or a second entry that does not
// name the parent folder, refuses it, as fsck.fat finds fault with it).

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

#include "FatEndMarkCards.h"
#include "support/FileBytes.h"
#include "wiper/engine/fat/FatConsistency.h"

namespace {

using fattest::entryOffset;

struct CheckCase {
    const char* name;
    const fattest::EndMarkCard* card;
    std::function<bool(QByteArray& image)> change;
    const char* reason;  // empty: consistent
    bool fsckClean;
};

// Renames the short entry name11 of the folder to the 11 bytes to.
bool renameEntry(QByteArray& image, const QStringList& folder, const char* name11, const char* to) {
    const std::optional<std::uint64_t> at = entryOffset(image, folder, name11);
    if (!at)
        return false;
    image.replace(static_cast<qsizetype>(*at), 11, QByteArray(to, 11));
    return true;
}

// Points the second entry ("..") of /DCIM at /DCIM itself.
bool parentIsSelf(QByteArray& image) {
    const std::optional<std::uint64_t> dot = entryOffset(image, {"DCIM"}, ".          ");
    if (!dot)
        return false;
    const auto at = static_cast<qsizetype>(*dot);
    image.replace(at + 32 + 20, 2, image.mid(at + 20, 2));
    image.replace(at + 32 + 26, 2, image.mid(at + 26, 2));
    return true;
}

class FatCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(FatCheck, ReadsTheFoldersAsFsckFatDoes) {
    const CheckCase& c = GetParam();
    const testsupport::BuiltFixture cards = fattest::endMarkCards();
    if (cards.missing)
        GTEST_SKIP() << cards.error.toStdString();
    ASSERT_TRUE(cards.error.isEmpty()) << cards.error.toStdString();
    QByteArray image = testsupport::readFile(cards.file(c.card->name));
    ASSERT_FALSE(image.isEmpty());
    ASSERT_TRUE(c.change(image));

    fattest::MemoryFatDevice device(std::vector<std::uint8_t>(image.begin(), image.end()), false);
    const std::optional<QString> why = FatInconsistency(device);
    if (QByteArray(c.reason).isEmpty())
        EXPECT_FALSE(why) << why->toStdString();
    else
        EXPECT_TRUE(why && why->contains(QString::fromUtf8(c.reason)))
            << why.value_or("none").toStdString();

    QTemporaryDir dir;
    const QString path = dir.filePath("card.img");
    ASSERT_TRUE(testsupport::writeFile(path, image));
    QString log;
    EXPECT_EQ(testsupport::runTool("fsck.fat", {"-n", path}, &log), c.fsckClean)
        << log.toStdString();
}

const auto kUnchanged = [](QByteArray&) { return true; };

INSTANTIATE_TEST_SUITE_P(
    Cards, FatCheck,
    testing::Values(
        CheckCase{"Fat16AsMade", &fattest::kFat16Card, kUnchanged, "", true},
        CheckCase{"Fat32AsMade", &fattest::kFat32Card, kUnchanged, "", true},
        // fsck.fat lists the file behind the end mark, fusefat does not, and a driver that writes
        // a new entry over the mark shows it: the check refuses what fsck.fat finds sound.
        CheckCase{"Fat16LiveFileBehindTheRootsEndMark", &fattest::kFat16Card,
                  [](QByteArray& image) { return fattest::makeEndMark(image, {}, "XONE    TXT"); },
                  "/Ghost photo.jpg stands after the entry that ends its folder", true},
        CheckCase{"Fat32LiveFileBehindTheRootsEndMark", &fattest::kFat32Card,
                  [](QByteArray& image) { return fattest::makeEndMark(image, {}, "XONE    TXT"); },
                  "/Ghost photo.jpg stands after the entry that ends its folder", true},
        CheckCase{
            "Fat32LiveFileBehindAFoldersEndMark", &fattest::kFat32Card,
            [](QByteArray& image) { return fattest::makeEndMark(image, {"DCIM"}, "YONE    TXT"); },
            "/DCIM/Ghost in folder.jpg stands after the entry that ends its folder", true},
        CheckCase{"Fat16OnlyDeletedEntriesBehindTheEndMark", &fattest::kFat16Card,
                  [](QByteArray& image) { return fattest::makeEndMark(image, {}, "ZEND    TXT"); },
                  "", true},
        CheckCase{"Fat16DotNamedFileInAFolder", &fattest::kFat16Card,
                  [](QByteArray& image) {
                      return renameEntry(image, {"DCIM"}, "LIVE    TXT", ".          ");
                  },
                  "the folder /DCIM holds an entry named \".\" that is not its own", false},
        CheckCase{
            "Fat32DotDotNamedFolderInTheRoot", &fattest::kFat32Card,
            [](QByteArray& image) { return renameEntry(image, {}, "DCIM       ", "..         "); },
            "the folder / holds an entry named \"..\" that is not its own", false},
        CheckCase{"Fat16SecondEntryNotDotDot", &fattest::kFat16Card,
                  [](QByteArray& image) {
                      return renameEntry(image, {"DCIM"}, "..         ", "PARENT     ");
                  },
                  "the folder /DCIM does not name its parent folder in its second entry", false},
        CheckCase{"Fat32DotDotNamesTheFolderItself", &fattest::kFat32Card, parentIsSelf,
                  "the folder /DCIM does not name its parent folder in its second entry", false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
