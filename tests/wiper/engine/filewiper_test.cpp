// Wiping single files and folder trees in a temporary folder: temporary names, the thirty
// renames (watched through inotify), data overwritten before the delete, links deleted and never
// followed, failed or stopped overwrites keeping the file, vanished paths skipped.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include <fcntl.h>

#include "WipeTestSupport.h"
#include "platform/base/FileIo.h"
#include "wiper/engine/CancelGate.h"
#include "wiper/engine/files/FileWiper.h"
#include "wiper/engine/files/TempName.h"
#include "wiper/engine/methods/WipeMethodTable.h"

namespace {

// Index into the table from CreateWipeMethods that every context() uses; the tests read the wiped
// data back as all zero bytes under this method.
constexpr int kZeroWrite = 2;

// One expected name for one counter value in the MakeTempName table below.
struct TempNameCase {
    std::uint32_t counter;
    const char* name;
};

void PrintTo(const TempNameCase& c, std::ostream* os) {
    *os << c.counter << " -> " << c.name;
}

class TempNameTable : public testing::TestWithParam<TempNameCase> {};

// The counter is written as six base-32 digits, lowest first (0-9 then a-v), between "Qu" and
// ".elm". For example, 33 is 1·32 + 1, which gives digits 1,1,0,0,0,0 and so "Qu110000.elm". Ten
// gives 'a' in the first place and 31 gives 'v'.
TEST_P(TempNameTable, WritesTheLowestFiveBitsFirst) {
    EXPECT_EQ(MakeTempName(GetParam().counter), QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Counters, TempNameTable,
                         testing::Values(TempNameCase{0, "Qu000000.elm"},
                                         TempNameCase{1, "Qu100000.elm"},
                                         TempNameCase{10, "Qua00000.elm"},
                                         TempNameCase{31, "Quv00000.elm"},
                                         TempNameCase{33, "Qu110000.elm"},
                                         TempNameCase{kTempCounterLimit - 1, "Quvvvvvv.elm"}));

// Six five-bit digits hold thirty bits, so the counter that follows the last representable one
// starts again at zero rather than growing a seventh digit.
TEST(TempName, CounterWrapsAtTwoToTheThirty) {
    EXPECT_EQ(NextTempCounter(0), 1u);
    EXPECT_EQ(NextTempCounter(kTempCounterLimit - 2), kTempCounterLimit - 1);
    EXPECT_EQ(NextTempCounter(kTempCounterLimit - 1), 0u);
}

TEST(TempName, RecognisesTwelveCharacterNamesByPrefixOrExtension) {
    // A name counts only at exactly twelve characters and with case matching: either the "Qu"
    // prefix or the ".elm" extension is enough. One character too many or too few, a changed case,
    // or an empty name each fail.
    const std::pair<const char*, bool> cases[] = {{"Qu123456.elm", true},   {"ABCDEFGH.elm", true},
                                                  {"QuABCDEFGHIJ", true},   {"qu123456.ELM", false},
                                                  {"Qu1234567.elm", false}, {"Qu12345.elm", false},
                                                  {"ABCDEFGH.ELM", false},  {"", false}};
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(IsTempName(QString::fromLatin1(name)), expected) << name;
}

// The names given in a folder, in order, as inotify reports them.
class RenameWatch {
public:
    // The watch listens only for entries arriving under a new name, so it must exist before the
    // renames start. It is nonblocking, so reading never waits for events that will not come.
    explicit RenameWatch(const QString& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        ::inotify_add_watch(fd_.get(), QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    // Drains every queued event. Reads repeat until read returns nothing or fails, which with
    // IN_NONBLOCK means the queue is empty. The events come back in the order the renames
    // happened.
    QStringList names() {
        QStringList out;
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
            if (n <= 0)
                return out;
            // Each record is a fixed header followed by event.len bytes of NUL-padded name. The
            // header is copied out with memcpy rather than cast, and the name is read up to its
            // first NUL.
            for (ssize_t at = 0; at < n;) {
                inotify_event event{};
                std::memcpy(&event, buffer + at, sizeof event);
                out << QString::fromUtf8(buffer + at + sizeof event);
                at += static_cast<ssize_t>(sizeof event + event.len);
            }
        }
    }

private:
    platform::FileHandle fd_;
};

// Each test gets a fresh temporary folder and a fresh method table. Every callback of the wiper is
// recorded into a list, so the tests can compare what was reported with what is on disk.
class FileWiperTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        methods_ = CreateWipeMethods();
    }

    // The clock is fixed so that the "Deleted file" line can be compared word for word. The fat
    // flag sets both the file-system name and isFat. Callers may still replace fields, such as
    // gate or progress, before building the wiper.
    FileWipeContext context(bool fat = false) {
        FileWipeContext c;
        c.method = methods_[kZeroWrite].get();
        c.methodName = c.method->GetName();
        c.fileSystem = fat ? QStringLiteral("FAT") : QStringLiteral("ext4");
        c.isFat = fat;
        c.progress = &progress_;
        c.showMessage = [this](const QString& text) { messages_ << text; };
        c.outputLine = [this](const QString& line) { lines_ << line; };
        c.deletedPath = [this](const QString& path) { deleted_ << path; };
        c.setCountText = [this](const QString& text) { counts_ << text; };
        c.now = [] { return QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7)); };
        c.seconds = [] { return kTestSecond; };
        return c;
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Creates any missing parent folders first, so nested names like "Holiday/Sub/two.txt" work.
    // The QFile closes, and so flushes, when the call returns.
    QString write(const QString& name, const QByteArray& content) {
        const QString p = path(name);
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return p;
    }

    // A file that cannot be opened reads as a marker text. That way a missing file never compares
    // equal to expected content, not even to empty content.
    static QByteArray read(const QString& p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // Every entry left in the temporary folder, relative, sorted.
    QStringList leftovers() const {
        QStringList out;
        // Hidden and system entries are listed as well, so a leftover dot-name or special file is
        // not missed.
        QDirIterator it(dir_.path(),
                        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(dir_.path()).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    // Counts the entries in /proc/self/fd. The tests only compare two counts taken this same way,
    // so entries that every listing adds cancel out.
    static int openDescriptors() { return static_cast<int>(QDir("/proc/self/fd").count()); }

    QTemporaryDir dir_;
    std::vector<std::unique_ptr<CWipeMethod>> methods_;
    RecordingProgress progress_;
    QStringList messages_, lines_, deleted_, counts_;
};

// Describes the shape that the first new name must keep: the same length as the original and its
// dot at the same place.
struct ScrambleCase {
    const char* name;
    bool folder;
    int firstLength;
    int firstDot;  // -1: none
};

void PrintTo(const ScrambleCase& c, std::ostream* os) {
    *os << (c.folder ? "folder " : "file ") << c.name;
}

class ScrambleTable : public FileWiperTest, public testing::WithParamInterface<ScrambleCase> {};

// The first rename keeps the original's length and only its last dot, with every other character a
// capital letter. For "report.final.doc" that is 16 characters with a dot at 12 only, so the dot
// at 6 is gone. The remaining 29 renames use eight capitals, a dot and three capitals.
TEST_P(ScrambleTable, ThirtyCapitalNamesTheFirstShapedLikeTheOriginal) {
    const ScrambleCase& c = GetParam();
    const QString original = path(QString::fromLatin1(c.name));
    if (c.folder) {
        ASSERT_TRUE(QDir().mkdir(original));
        write(QString::fromLatin1(c.name) + "/inside.txt", "kept");
    } else {
        write(QString::fromLatin1(c.name), "some data");
    }
    // Started after the files are written, so the writes above produce no rename events.
    RenameWatch watch(dir_.path());
    FileWiper wiper(context());

    const QString final = wiper.ScrambleName(original, c.folder);

    const QStringList names = watch.names();
    // Exactly thirty events: the final path returned must be the last of them.
    ASSERT_EQ(names.size(), 30);
    EXPECT_EQ(final, path(names.last()));
    EXPECT_EQ(names.first().size(), c.firstLength);
    EXPECT_EQ(names.first().indexOf('.'), c.firstDot);
    EXPECT_TRUE(QString(names.first()).remove('.').contains(QRegularExpression("^[A-Z]+$")));
    const QRegularExpression shortName("^[A-Z]{8}\\.[A-Z]{3}$");
    for (int i = 1; i < names.size(); ++i)
        EXPECT_TRUE(shortName.match(names[i]).hasMatch()) << names[i].toStdString();
    EXPECT_FALSE(QFileInfo::exists(original));
    // A file shows no data under its last name; a folder keeps what it holds.
    if (c.folder)
        EXPECT_EQ(read(final + "/inside.txt"), "kept");
    else
        EXPECT_EQ(QFileInfo(final).size(), 0);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
}

// The cases cover several dots, no dot, a folder, and a leading dot, where firstDot is 0.
INSTANTIATE_TEST_SUITE_P(Names, ScrambleTable,
                         testing::Values(ScrambleCase{"report.final.doc", false, 16, 12},
                                         ScrambleCase{"README", false, 6, -1},
                                         ScrambleCase{"photos.2024", true, 11, 6},
                                         ScrambleCase{".hidden", false, 7, 0}));

// A taken temporary name is not overwritten. The rename is skipped, the original path comes back,
// and the counter stays at 0. From counter 10 the name is "Qua00000.elm" and the counter becomes
// 11. A missing source also comes back unchanged, with no message.
TEST_F(FileWiperTest, TempNameRenamesNeverReplaceAndAdvanceOnlyOnSuccess) {
    const QString taken = write("Qu000000.elm", "someone else's");
    const QString a = write("a.txt", "a");
    FileWiper wiper(context());

    EXPECT_EQ(wiper.RenameToTempName(a), a);
    EXPECT_EQ(wiper.TempCounter(), 0u);
    EXPECT_EQ(read(taken), "someone else's");

    wiper.SetTempCounter(10);
    EXPECT_EQ(wiper.RenameToTempName(a), path("Qua00000.elm"));
    EXPECT_EQ(wiper.TempCounter(), 11u);
    EXPECT_EQ(wiper.RenameToTempName(path("gone")), path("gone"));
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(FileWiperTest, OverwritesBeforeDeletingAndReportsEachFile) {
    // 9 bytes repeated 20000 times gives 180000 bytes, which is the total that progress must add
    // up to.
    const QByteArray marker = QByteArray("MARKER-7Q").repeated(20000);
    const QString a = write("a.bin", marker);
    const QString b = write("b.bin", QByteArray());
    // A second name of the same data shows what the wipe wrote there.
    ASSERT_EQ(
        ::link(QFile::encodeName(a).constData(), QFile::encodeName(path("witness")).constData()),
        0);
    FileWipeContext c = context(true);
    c.fileCount = 2;
    FileWiper wiper(std::move(c));

    ASSERT_TRUE(wiper.WipeFileList({a, b}));

    // On FAT the size is kept until the delete, so the witness holds 180000 zero bytes rather than
    // nothing.
    EXPECT_EQ(read(path("witness")), QByteArray(marker.size(), '\0'));
    EXPECT_EQ(leftovers(), QStringList{"witness"});
    EXPECT_EQ(deleted_, (QStringList{a, b}));
    EXPECT_EQ(counts_, (QStringList{"File Deleted : 1/2", "File Deleted : 2/2"}));
    ASSERT_EQ(lines_.size(), 2);
    EXPECT_EQ(lines_[0], "Deleted file '" + a + "' by method '" + methods_[kZeroWrite]->GetName() +
                             "' on March 04, 2026, 09:05:07");
    // Only the main data moves the bar: the empty file adds nothing.
    std::uint64_t total = 0;
    for (std::uint64_t n : progress_.added)
        total += n;
    EXPECT_EQ(total, static_cast<std::uint64_t>(marker.size()));
    EXPECT_TRUE(messages_.isEmpty());
}

// Off FAT the witness ends at length zero, and the counter at 1 shows that one temporary name was
// taken and then removed along with the file.
TEST_F(FileWiperTest, OffFatTheNameIsScrambledAndNothingIsLeftBehind) {
    const QString a = write("holiday.jpg", "data");
    ASSERT_EQ(
        ::link(QFile::encodeName(a).constData(), QFile::encodeName(path("witness")).constData()),
        0);
    FileWiper wiper(context(false));

    ASSERT_TRUE(wiper.WipeFile(a));

    // The data went to zero length before the first rename; the temporary name is gone too.
    EXPECT_EQ(leftovers(), QStringList{"witness"});
    EXPECT_EQ(QFileInfo(path("witness")).size(), 0);
    EXPECT_EQ(wiper.TempCounter(), 1u);
    EXPECT_EQ(deleted_, QStringList{a});
}

// The tree has six entries: two files, two symbolic links and two folders. All six must be
// reported as deleted, while the file and folder the links point at, outside the tree, stay as
// they were.
TEST_F(FileWiperTest, FolderTreeGoesFilesFirstAndLinksAreDeletedNotFollowed) {
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString target = outside.filePath("precious.txt");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("do not touch");
    }
    const QString top = path("Holiday");
    write("Holiday/one.txt", "1");
    write("Holiday/Sub/two.txt", "2");
    // The link to a file checks that its target is not overwritten through it.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(top + "/link-to-file").constData()),
              0);
    // The link to a folder checks that the walk does not descend into the other temporary folder.
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path()).constData(),
                        QFile::encodeName(top + "/Sub/link-to-folder").constData()),
              0);
    FileWiper wiper(context(false));

    ASSERT_TRUE(wiper.WipeFolder(top)) << messages_.join('|').toStdString();

    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    EXPECT_EQ(read(target), "do not touch");
    EXPECT_TRUE(QFileInfo::exists(outside.path()));
    // Files of a folder come before its subfolders, a folder after everything in it.
    ASSERT_EQ(deleted_.size(), 6);
    EXPECT_EQ(deleted_.last(), top);
    EXPECT_LT(deleted_.indexOf(top + "/Sub/two.txt"), deleted_.indexOf(top + "/Sub"));
    EXPECT_LT(deleted_.indexOf(top + "/one.txt"), deleted_.indexOf(top + "/Sub/two.txt"));
    EXPECT_TRUE(messages_.isEmpty());
}

// On FAT the folder is handed to registerFatFolder instead of being removed. It stays on disk, yet
// both its file and the folder itself are reported as deleted.
TEST_F(FileWiperTest, OnFatAFolderGoesToTheScrubber) {
    write("Card/a.txt", "a");
    QStringList registered;
    FileWipeContext c = context(true);
    c.registerFatFolder = [&registered](const QString& folder) {
        registered << folder;
        return true;
    };
    FileWiper wiper(std::move(c));

    ASSERT_TRUE(wiper.WipeFolder(path("Card")));

    EXPECT_EQ(registered, QStringList{path("Card")});
    EXPECT_EQ(leftovers(), QStringList{"Card"});
    EXPECT_EQ(deleted_, (QStringList{path("Card/a.txt"), path("Card")}));
}

// Paths that do not exist still give success and produce no message, no deletion and no output
// line.
TEST_F(FileWiperTest, VanishedPathsAreSkippedSilently) {
    FileWiper wiper(context(false));

    EXPECT_TRUE(wiper.WipeFileList({path("gone.txt")}));
    EXPECT_TRUE(wiper.WipeFolder(path("gone-folder")));

    EXPECT_TRUE(messages_.isEmpty());
    EXPECT_TRUE(deleted_.isEmpty());
    EXPECT_TRUE(lines_.isEmpty());
}

// Writes beyond the limit fail with EFBIG for the life of the object.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST_F(FileWiperTest, AFailedOverwriteKeepsTheFileAndReportsIt) {
    // 6 bytes repeated 100000 times gives 600000 bytes, well past the 65536-byte limit set below,
    // so the overwrite must fail partway.
    const QByteArray content = QByteArray("secret").repeated(100000);
    const QString big = write("big.bin", content);
    const QString after = write("after.txt", "x");
    const int descriptors = openDescriptors();
    FileWiper wiper(context(false));
    bool result = true;
    {
        // Scoped to the wipe alone, so the checks that follow run with the normal limit again.
        const FileSizeLimit limit(65536);
        result = wiper.WipeFileList({big, after});
    }

    // A failure is not a stop: WasStopped stays false, one message names the file, and "after.txt"
    // is never reached.
    EXPECT_FALSE(result);
    EXPECT_FALSE(wiper.WasStopped());
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains(big)) << messages_[0].toStdString();
    EXPECT_TRUE(messages_[0].contains("not deleted")) << messages_[0].toStdString();
    // Kept under its own name with its full size; the list stopped there.
    EXPECT_EQ(QFileInfo(big).size(), content.size());
    EXPECT_TRUE(QFileInfo::exists(after));
    EXPECT_TRUE(deleted_.isEmpty());
    EXPECT_TRUE(lines_.isEmpty());
    EXPECT_EQ(openDescriptors(), descriptors);
}

// Only three entries exist: Folder, big.bin and later.txt. Whatever was deleted before the stop
// plus whatever is left must add up to three, and nothing left may carry a temporary name.
TEST_F(FileWiperTest, AStopAtABlockKeepsTheFileAndClosesEverything) {
    const QByteArray content = QByteArray("secret").repeated(100000);
    const QString big = write("Folder/big.bin", content);
    write("Folder/later.txt", "x");
    const int descriptors = openDescriptors();
    StopAtGate gate(3);
    FileWipeContext c = context(false);
    c.gate = &gate;
    FileWiper wiper(std::move(c));

    EXPECT_FALSE(wiper.WipeFolder(path("Folder")));

    EXPECT_TRUE(wiper.WasStopped());
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    // Whatever was still to do stays as it was: no temporary or random names anywhere.
    const QStringList left = leftovers();
    EXPECT_TRUE(left.contains("Folder/big.bin"));
    for (const QString& name : left)
        EXPECT_FALSE(IsTempName(QFileInfo(name).fileName())) << name.toStdString();
    EXPECT_EQ(left.size(), 3 - deleted_.size()) << left.join(',').toStdString();
    EXPECT_EQ(openDescriptors(), descriptors);
}

// Asks the gate to hold the worker once the first block is written, as Cancel does.
class HoldAfterFirstBlock : public RecordingProgress {
public:
    explicit HoldAfterFirstBlock(CancelGate& gate) : gate_(gate) {}
    void AddProgress(std::uint64_t bytes) override {
        RecordingProgress::AddProgress(bytes);
        if (added.size() == 1)
            gate_.Hold();
    }

private:
    CancelGate& gate_;
};

// Answer Yes (stop) or No (go on) to the question Cancel asks while the worker is held.
class CancelAtBlock : public FileWiperTest, public testing::WithParamInterface<bool> {};

TEST_P(CancelAtBlock, NoGoesOnYesStopsWithNothingOpenAndNoTemporaryName) {
    const bool yes = GetParam();
    // Longer than one run of the pass writer, so that the gate is asked within the pass.
    const QString photo = write("Folder/photo.jpg", QByteArray("secret").repeated(1000000));
    const int descriptors = openDescriptors();
    CancelGate gate;
    HoldAfterFirstBlock progress(gate);
    FileWipeContext c = context(false);
    c.gate = &gate;
    c.progress = &progress;
    FileWiper wiper(std::move(c));

    bool result = !yes;
    std::thread worker([&] { result = wiper.WipeFolder(path("Folder")); });
    // Waits up to about 20000 one-millisecond sleeps for the worker to reach the hold, then
    // records whether it did.
    for (int i = 0; i < 20000 && !gate.HoldsWorker(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool held = gate.HoldsWorker();
    // Held between two blocks, with the file still under its own name.
    EXPECT_TRUE(QFileInfo::exists(photo));
    // Stop answers Yes and Release answers No, matching the two test parameters.
    if (yes)
        gate.Stop();
    else
        gate.Release();
    worker.join();

    // Checked only after join: an ASSERT failing while the thread is still joinable would destroy
    // a joinable std::thread and so call std::terminate.
    ASSERT_TRUE(held);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    EXPECT_EQ(openDescriptors(), descriptors);
    if (yes) {
        EXPECT_FALSE(result);
        EXPECT_TRUE(wiper.WasStopped());
        EXPECT_EQ(leftovers(), (QStringList{"Folder", "Folder/photo.jpg"}));
        EXPECT_TRUE(deleted_.isEmpty());
    } else {
        EXPECT_TRUE(result);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
        EXPECT_EQ(deleted_, (QStringList{photo, path("Folder")}));
    }
}

// Names the two instances "Yes" and "No" after the answer given.
INSTANTIATE_TEST_SUITE_P(Answers, CancelAtBlock, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& answer) {
                             return answer.param ? "Yes" : "No";
                         });

// A has a 600000-byte file that the limit makes fail, while B is small and wiped. Top still fails,
// and its message names Top rather than A, after B is gone.
TEST_F(FileWiperTest, TheFolderOfAFailedSubfolderFailsAfterItsSiblingsAreWiped) {
    write("Top/A/big.bin", QByteArray("secret").repeated(100000));
    write("Top/B/small.txt", "b");
    FileWiper wiper(context(false));
    bool result = true;
    {
        const FileSizeLimit limit(65536);
        result = wiper.WipeFolder(path("Top"));
    }

    EXPECT_FALSE(result);
    EXPECT_FALSE(QFileInfo::exists(path("Top/B")));
    EXPECT_TRUE(QFileInfo::exists(path("Top/A/big.bin")))
        << messages_.join("|").toStdString() << " / " << leftovers().join(",").toStdString();
    ASSERT_FALSE(messages_.isEmpty());
    EXPECT_TRUE(messages_.last().startsWith("Delete directory '" + path("Top") + "' failed"))
        << messages_.last().toStdString();
    EXPECT_FALSE(deleted_.contains(path("Top")));
}

// Another holder of a file, as the look names it before the passes or after them: a program, a
// use the system tells of, or nobody nameable while the file is open elsewhere.
struct HolderCase {
    const char* name;
    int look;  // 1: before the passes, 2: after them
    OtherHolder holder;
    const char* words;
};

void PrintTo(const HolderCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldElsewhere : public FileWiperTest, public testing::WithParamInterface<HolderCase> {};

// Looks are counted across the whole list, and the held file is wiped first, so looks 1 and 2 are
// its own. The list still succeeds: the held file is listed in Kept(), one message names it, and
// the other file is deleted.
TEST_P(HeldElsewhere, TheFileIsKeptAndWhoHoldsItIsSaid) {
    const HolderCase& c = GetParam();
    const QByteArray content = QByteArray("secret").repeated(1000);
    const QString held = write("held.txt", content);
    const QString other = write("other.txt", "x");
    FileWipeContext wipe = context(false);
    int looks = 0;
    QString heldLooks;
    wipe.otherHolder = [&](int fd) -> std::optional<OtherHolder> {
        EXPECT_GE(fd, 0);
        // The held file comes first: its looks are the first two.
        return ++looks == c.look ? std::optional(c.holder) : std::nullopt;
    };
    FileWiper wiper(std::move(wipe));

    EXPECT_TRUE(wiper.WipeFileList({held, other}));

    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith(held + "\n")) << messages_[0].toStdString();
    EXPECT_TRUE(messages_[0].contains(c.words)) << messages_[0].toStdString();
    EXPECT_TRUE(messages_[0].contains("It is kept")) << messages_[0].toStdString();
    EXPECT_EQ(wiper.Kept(), QStringList{held});
    // Untouched when held before the passes; overwritten in place, not deleted, after them.
    EXPECT_EQ(read(held), c.look == 1 ? content : QByteArray(content.size(), '\0'));
    EXPECT_EQ(deleted_, QStringList{other});
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldElsewhere,
    testing::Values(
        HolderCase{
            "AProgramBeforeThePasses", 1, {"writer", 812, {}}, "open in writer (process 812)"},
        HolderCase{
            "AProgramAfterThePasses", 2, {"writer", 812, {}}, "writer (process 812) opened it"},
        HolderCase{"AUseOfTheSystem",
                   1,
                   {{}, 0, "it is in use: /dev/loop3 is mounted on /mnt"},
                   "was not wiped: it is in use: /dev/loop3 is mounted on /mnt"},
        HolderCase{"NobodyNamedAfterThePasses", 2, {}, "no program holding it can be found"}),
    [](const auto& p) { return std::string(p.param.name); });

// Another program opening the file while it is overwritten, as the wipe's checkpoint before each
// block sees it: at the calls in opensAt it opens the file (without waiting: the lease held on it
// would keep it waiting), at writeAt it writes a line at the start of the file and lets go.
class OpenedDuringThePasses : public WipeGate {
public:
    OpenedDuringThePasses(QString path, std::set<int> opensAt, int writeAt)
        : path_(QFile::encodeName(path)), opensAt_(std::move(opensAt)), writeAt_(writeAt) {}
    bool ContinueWipe() override {
        ++calls_;
        if (opensAt_.count(calls_) != 0) {
            const platform::FileHandle look(
                ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
            EXPECT_LT(look.get(), 0) << "the file was open to others while it was overwritten";
        }
        if (calls_ == writeAt_) {
            const platform::FileHandle writer(::open(path_.constData(), O_WRONLY | O_CLOEXEC));
            EXPECT_EQ(::pwrite(writer.get(), "FOREIGN", 7, 0), 7);
        }
        return true;
    }

private:
    QByteArray path_;
    std::set<int> opensAt_;
    int writeAt_;
    // Counts from 1, so a writeAt of 0 never matches and means no write.
    int calls_ = 0;
};

// Gives the checkpoint calls at which another program acts, and whether the file ends up deleted.
struct RoundsCase {
    const char* name;
    // The checkpoint is passed once before the file, then twice in each round (two runs of the
    // pass writer): round r at calls 2r and 2r + 1.
    std::set<int> opensAt;
    int writeAt;
    bool deleted;
};

void PrintTo(const RoundsCase& c, std::ostream* os) {
    *os << c.name;
}

class OverwrittenAgain : public FileWiperTest, public testing::WithParamInterface<RoundsCase> {};

// "CHOSEN" is 6 bytes, repeated (6 << 20) / 6 times to fill exactly 6 MiB. The witness must read
// all zeros at that size, so each case proves the last round overwrote the file again.
TEST_P(OverwrittenAgain, UntilARoundIsSeenByNobodyElse) {
    const RoundsCase& c = GetParam();
    // Two runs of the pass writer; on FAT it keeps its size until it is deleted, so a second name
    // shows what the wipe left in it.
    const qsizetype size = 6 << 20;
    const QString file = write("movie.mov", QByteArray("CHOSEN").repeated(size / 6));
    ASSERT_EQ(
        ::link(QFile::encodeName(file).constData(), QFile::encodeName(path("witness")).constData()),
        0);
    OpenedDuringThePasses gate(file, c.opensAt, c.writeAt);
    FileWipeContext wipe = context(true);
    wipe.gate = &gate;
    FileWiper wiper(std::move(wipe));

    EXPECT_TRUE(wiper.WipeFileList({file}));

    EXPECT_EQ(read(path("witness")), QByteArray(size, '\0')) << "not overwritten again";
    EXPECT_EQ(QFileInfo::exists(file), !c.deleted);
    if (c.deleted) {
        EXPECT_EQ(deleted_, QStringList{file});
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    } else {
        EXPECT_TRUE(deleted_.isEmpty());
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_TRUE(messages_[0].startsWith(file + "\nWas overwritten 3 times, but each time "
                                                   "another program opened it"))
            << messages_[0].toStdString();
    }
}

// An open at call 2, falling in round 1, makes round 2 clean, so the file is deleted. Opens at 3
// and 4, in rounds 1 and 2, leave round 3 clean, so it is deleted. Opens at 2, 4 and 7 reach
// rounds 1, 2 and 3 alike, so after three rounds the file is kept with a message.
INSTANTIATE_TEST_SUITE_P(Rounds, OverwrittenAgain,
                         testing::Values(RoundsCase{"WrittenToDuringTheFirstRound", {2}, 3, true},
                                         RoundsCase{
                                             "OpenedDuringTheFirstTwoRounds", {3, 4}, 0, true},
                                         RoundsCase{"OpenedInEveryRound", {2, 4, 7}, 0, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The month is spelled out in English and the hour runs on a 24-hour clock, with seconds shown.
TEST(FormatCurrentTime, UsesEnglishMonthNamesWhateverTheLocale) {
    EXPECT_EQ(FormatCurrentTime(QDateTime(QDate(2026, 12, 14), QTime(21, 4, 59))),
              "December 14, 2026, 21:04:59");
}

}  // namespace
