// What became of a file's name while it was wiped, as the wipe looks at it right before emptying
// it (open) and right before deleting it (closed): untouched, given a further name, renamed in its
// folder, moved out of it, or deleted or replaced while open.

#include "wiper/engine/files/EntryFate.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/FileIo.h"

namespace {

// Each case describes one scenario: whether the file is held open, what is done to its entry, and
// the fate and new name expected.
struct FateCase {
    const char* name;
    bool open;  // looked at with the file open (before it is emptied) or closed
    // What another program does to "Card/photo.jpg" meanwhile (paths relative to the test's
    // folder, as native names).
    std::function<void(const QByteArray& root)> meddle;
    EntryFate::Kind kind;
    const char* newName;
};

// gtest uses this to print a failing case by its name instead of by its raw bytes.
void PrintTo(const FateCase& c, std::ostream* os) {
    *os << c.name;
}

// A failed system call is reported with its label without stopping the test, so the fate is still
// checked.
int run(const char* what, int result) {
    EXPECT_EQ(result, 0) << what;
    return result;
}

// The same change can be judged differently depending on whether the file is open. Unlinking while
// open gives Removed, but while closed it gives MovedAway. Renaming new.jpg over photo.jpg also
// gives Removed, because another file now stands at the name. A hard link in either folder gives
// NameAdded.
const FateCase kFates[] = {
    {"UntouchedOpen", true, [](const QByteArray&) {}, EntryFate::Kind::AtItsName, ""},
    {"UntouchedClosed", false, [](const QByteArray&) {}, EntryFate::Kind::AtItsName, ""},
    {"NameAddedElsewhere", true,
     [](const QByteArray& root) {
         run("link", ::link((root + "/Card/photo.jpg").constData(),
                            (root + "/Other/copy.jpg").constData()));
     },
     EntryFate::Kind::NameAdded, ""},
    {"NameAddedClosed", false,
     [](const QByteArray& root) {
         run("link", ::link((root + "/Card/photo.jpg").constData(),
                            (root + "/Card/second.jpg").constData()));
     },
     EntryFate::Kind::NameAdded, ""},
    {"RenamedInItsFolder", true,
     [](const QByteArray& root) {
         run("rename", ::rename((root + "/Card/photo.jpg").constData(),
                                (root + "/Card/renamed.jpg").constData()));
     },
     EntryFate::Kind::Renamed, "renamed.jpg"},
    {"RenamedClosed", false,
     [](const QByteArray& root) {
         run("rename", ::rename((root + "/Card/photo.jpg").constData(),
                                (root + "/Card/renamed.jpg").constData()));
     },
     EntryFate::Kind::Renamed, "renamed.jpg"},
    {"MovedOut", true,
     [](const QByteArray& root) {
         run("rename", ::rename((root + "/Card/photo.jpg").constData(),
                                (root + "/Other/photo.jpg").constData()));
     },
     EntryFate::Kind::MovedAway, ""},
    {"DeletedWhileOpen", true,
     [](const QByteArray& root) {
         run("unlink", ::unlink((root + "/Card/photo.jpg").constData()));
     },
     EntryFate::Kind::Removed, ""},
    {"ReplacedWhileOpen", true,
     [](const QByteArray& root) {
         run("rename", ::rename((root + "/Card/new.jpg").constData(),
                                (root + "/Card/photo.jpg").constData()));
     },
     EntryFate::Kind::Removed, ""},
    {"DeletedClosed", false,
     [](const QByteArray& root) {
         run("unlink", ::unlink((root + "/Card/photo.jpg").constData()));
     },
     EntryFate::Kind::MovedAway, ""},
};

class Fates : public testing::TestWithParam<FateCase> {};

TEST_P(Fates, AreToldApart) {
    const FateCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Card")) && QDir().mkpath(dir.filePath("Other")));
    // new.jpg exists only to be renamed over photo.jpg in the replacement case. Other is where
    // moves and links go.
    for (const char* name : {"Card/photo.jpg", "Card/new.jpg"}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("jpeg") == 4);
    }
    const std::optional<WalkFolder> folder = WalkFolder::Open(dir.filePath("Card"));
    ASSERT_TRUE(folder);
    // The entry's identity is taken before the meddling, so FateOf compares against the file as it
    // was.
    const std::optional<EntryId> id = EntryIdAt(folder->fd(), "photo.jpg");
    ASSERT_TRUE(id);
    // Only the open cases hold a writable descriptor. The closed cases pass -1.
    const platform::FileHandle file(
        c.open ? ::openat(folder->fd(), "photo.jpg", O_WRONLY | O_CLOEXEC) : -1);

    c.meddle(QFile::encodeName(dir.path()));
    // FateOf weighs what is now at "photo.jpg" in the folder against the recorded identity and the
    // descriptor.
    const EntryFate fate = FateOf(*folder, "photo.jpg", *id, 1, file.get());

    EXPECT_EQ(fate.kind, c.kind);
    EXPECT_EQ(fate.newName, QByteArray(c.newName));
}

// Each instance is named after its case, for example Meddlings/Fates.AreToldApart/DeletedClosed.
INSTANTIATE_TEST_SUITE_P(Meddlings, Fates, testing::ValuesIn(kFates),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
