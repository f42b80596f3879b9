/*
 * Tests the recovery engine's helper routines against real temporary folders and replaceable
 * platform hooks. They cover choosing free folder names, trimming file names and paths, finding a
 * path's root and its free space, shell type names, icons and file opening, the prompt dialog,
 * byte comparisons and hex parsing, text and rectangle helpers, list sorting and the process
 * listing. Tests that change shared state undo it before they return: ScopedTmpDir redirects
 * TMPDIR for one scope, and the previous file-open handler is put back at the end of its test.
 */
#include "recovery/engine/helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Copies the characters of the view into a byte vector, without a terminating zero, so the byte
// helpers can be fed readable literals.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Points TMPDIR at a folder for the lifetime of the object.
class ScopedTmpDir {
public:
    // The old value is kept only when TMPDIR is set, so an empty previous_ tells the destructor to
    // remove the variable rather than restore a value.
    explicit ScopedTmpDir(const QString& path) {
        if (const char* old = std::getenv("TMPDIR"))
            previous_ = old;
        ::setenv("TMPDIR", QFile::encodeName(path).constData(), 1);
    }
    ~ScopedTmpDir() {
        if (previous_.empty())
            ::unsetenv("TMPDIR");
        else
            ::setenv("TMPDIR", previous_.c_str(), 1);
    }

private:
    // Value of TMPDIR to restore on destruction; empty when the variable was not set.
    std::string previous_;
};

}  // namespace

// Candidates are base + prefix + a number counted from 0, with no separator added, so base must
// already end in "/".
TEST(UniqueFolderName, TakesTheFirstFreeNumberAndCountsFilesAsTaken) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + "/";
    EXPECT_EQ(UniqueFolderName(base, "TXTMP"), base + "TXTMP0");

    // Names 0 to 3 are taken by two folders, a plain file and a dangling link, so the expected
    // answer is 4: any existing entry of that name counts as taken.
    ASSERT_TRUE(QDir(base).mkdir("TXTMP0"));
    ASSERT_TRUE(QDir(base).mkdir("TXTMP1"));
    QFile file(base + "TXTMP2");  // a plain file of that name cannot become the folder
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(base + "missing", base + "TXTMP3"));  // nor can a dangling link
    EXPECT_EQ(UniqueFolderName(base, "TXTMP"), base + "TXTMP4");
    // The function only picks a name; creating the folder is left to the caller.
    EXPECT_FALSE(QDir(base + "TXTMP4").exists());  // nothing is created
}

// With X0 to X9999 all taken, the search gives up and returns the base path itself, so 10000
// candidates are tried.
TEST(UniqueFolderName, AllTakenGivesTheBaseOrAnEmptyTempName) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path() + "/";
    // Every name is taken (links are cheaper to make and remove than folders).
    for (int n = 0; n < 10000; ++n)
        ASSERT_TRUE(QFile::link("missing", base + "X" + QString::number(n)));
    EXPECT_EQ(UniqueFolderName(base, "X"), base);

    // TMPDIR points at the same folder until the end of the test, so UniqueTempFolderName searches
    // where the links were made.
    ScopedTmpDir tmp(dir.path());
    // When every candidate under the temp folder is taken, the temp variant returns an empty name
    // instead of the bare folder; a prefix with a free slot gets the folder, a separator and the
    // number.
    EXPECT_EQ(UniqueTempFolderName("X"), QString());
    EXPECT_EQ(UniqueTempFolderName("TXTMP"), base + "TXTMP0");
}

// Only a dot after the last '\\', '/' or ':' starts an extension, and only the last such dot is
// removed: "C:x.y" gives "C:x", "archive.tar.gz" keeps ".tar", "C:.\\x" keeps its dot, and a
// trailing dot is dropped as an empty extension.
TEST(FileNames, StripFileExt) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Raw00001.JPG", "Raw00001"},
        {"a.b\\c", "a.b\\c"},
        {"a.b/c", "a.b/c"},
        {"archive.tar.gz", "archive.tar"},
        {"noext", "noext"},
        {"C:x.y", "C:x"},
        {"C:.\\x", "C:.\\x"},
        {"dir/file.", "dir/file"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripFileExt(c.name), QString(c.expected)) << c.name;
}

// Both '\\' and '/' count as separators. The path keeps its head up to the first one, then "..."
// and the longest tail that starts at a later separator and fits. For max 20,
// "C:\\...\\Photos\\2004\\img.jpg" is 26 characters, too long, while "C:\\...\\2004\\img.jpg" is
// 19 and fits. A length equal to max fits: 17 characters for max 17.
TEST(FileNames, ShortenPath) {
    const struct {
        const char* path;
        int max;
        const char* expected;
    } cases[] = {
        // fewer than two separators: unchanged even when too long
        {"C:\\averyveryverylongname.jpg", 5, "C:\\averyveryverylongname.jpg"},
        // the first later separator that makes it fit
        {"C:\\Documents\\Photos\\2004\\img.jpg", 20, "C:\\...\\2004\\img.jpg"},
        // none fits: the last separator
        {"C:\\Documents\\Photos\\2004\\img.jpg", 5, "C:\\...\\img.jpg"},
        // a path that already fits keeps its folders
        {"C:\\a\\b.jpg", 20, "C:\\a\\b.jpg"},
        // our own separator
        {"/home/user/photos/x.jpg", 15, "/.../x.jpg"},
        {"/home/user/photos/x.jpg", 17, "/.../photos/x.jpg"},
        {"/tmp/a\\b/c", 8, "/...\\b/c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenPath(c.path, c.max), QString(c.expected)) << c.path << " " << c.max;
}

// Empty input gives an empty root, and a drive-letter path gives its letter and backslash.
TEST(FileNames, ExtractDriveRoot) {
    EXPECT_EQ(ExtractDriveRoot(""), QString());
    EXPECT_EQ(ExtractDriveRoot("E:\\photos\\a.jpg"), QString("E:\\"));
    EXPECT_EQ(ExtractDriveRoot("/"), QString("/"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.path() + "/not/yet/made";
    // The folder does not exist yet, so the root must come from an existing ancestor; the test
    // accepts "/", any folder above the temp folder, or the temp folder itself.
    const QString root = ExtractDriveRoot(missing);
    EXPECT_TRUE(root == "/" || dir.path().startsWith(root + "/") || root == dir.path())
        << root.toStdString();
    // The root found must be usable for the free-space query.
    EXPECT_GT(GetDiskFreeBytes(root), 0u);
}

TEST(Shell, TypeNamesIconsFreeSpaceAndOpen) {
    QString jpegType;
    // The return value is the icon index, and the type name is filled through the reference
    // argument.
    const int jpeg = GetFileTypeInfo("Raw00001.jpg", kFileAttributeNormal, jpegType);
    EXPECT_TRUE(jpegType.contains("JPEG")) << jpegType.toStdString();
    EXPECT_LE(jpegType.size(), 80);
    // Extension case does not change the icon, while the directory attribute gives a folder icon
    // even for a name ending in ".jpg".
    EXPECT_EQ(GetFileIconIndex("other.JPG", kFileAttributeNormal), jpeg);
    EXPECT_NE(GetFileIconIndex("folder.jpg", kFileAttributeDirectory), jpeg);
    EXPECT_FALSE(platform::shellIconName(jpeg).isEmpty());
    // The large system list has 32-pixel icons and the small one 16.
    EXPECT_EQ(GetSystemImageList(true).iconSize, 32);
    EXPECT_EQ(GetSystemImageList(false).iconSize, 16);

    // A missing or empty path reports zero free bytes rather than an error.
    EXPECT_EQ(GetDiskFreeBytes("/no/such/folder"), 0u);
    EXPECT_EQ(GetDiskFreeBytes(""), 0u);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("index.htm"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // With no open handler installed, opening a file reports the no-association error.
    EXPECT_EQ(ShellExecuteFile("index.htm", "", dir.path(), 3), platform::kShellErrorNoAssociation);
    QString opened;
    // The returned previous handler is put back at the end of the test so that later tests see the
    // default behaviour again.
    auto previous =
        platform::setOpenFileHandler([&](const QString& f, const QString&, const QString&, int) {
            opened = f;
            return true;
        });
    // Success is a value above 32, and the handler receives the directory and file name joined
    // into a full path.
    EXPECT_GT(ShellExecuteFile("index.htm", "", dir.path(), 3), 32);
    EXPECT_EQ(opened, dir.filePath("index.htm"));
    // A file that does not exist fails, with a value of 32 or less, even though a handler is
    // installed.
    EXPECT_LE(ShellExecuteFile("gone.htm", "", dir.path(), 3), 32);
    platform::setOpenFileHandler(std::move(previous));
}

// Each message type is mapped to a prompt icon, with Confirmation shown as Question; buttons and
// help context pass through unchanged.
TEST(Prompt, ShowPromptDialogPassesTypeButtonsAndHelpAndReturnsTheAnswer) {
    const struct {
        TMsgDlgType type;
        platform::PromptIcon icon;
    } cases[] = {
        {TMsgDlgType::Warning, platform::PromptIcon::Warning},
        {TMsgDlgType::Error, platform::PromptIcon::Error},
        {TMsgDlgType::Information, platform::PromptIcon::Information},
        {TMsgDlgType::Confirmation, platform::PromptIcon::Question},
    };
    for (const auto& c : cases) {
        platform::PromptRequest seen;
        // The handler is installed anew for each case and removed at the end of that iteration.
        platform::ScopedPromptHandler handler([&](const platform::PromptRequest& r) {
            seen = r;
            return platform::PromptResult::No;
        });
        const auto result = ShowPromptDialog("Sure?", c.type, platform::PromptButtons::YesNo, 17);
        EXPECT_EQ(static_cast<int>(result), 7);
        EXPECT_EQ(seen.text, QString("Sure?"));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, platform::PromptButtons::YesNo);
        EXPECT_EQ(seen.helpContext, 17);
        // The dialog is shown with no owner window.
        EXPECT_FALSE(seen.hasOwner);
    }
}

// SameBytes needs equal lengths and equal contents; two empty blocks are equal.
TEST(Bytes, Comparisons) {
    const auto abc = bytes("abc");
    const auto abd = bytes("abd");
    const auto ab = bytes("ab");
    EXPECT_TRUE(SameBytes(abc, abc));
    EXPECT_FALSE(SameBytes(abc, abd));
    EXPECT_FALSE(SameBytes(abc, ab));  // equal prefix, different lengths
    EXPECT_TRUE(SameBytes({}, {}));

    // SameMemory compares only the first n bytes, fails when either block is shorter than n, and
    // matches for n = 0.
    EXPECT_TRUE(SameMemory(abc, abd, 2));
    EXPECT_FALSE(SameMemory(abc, abd, 3));
    EXPECT_FALSE(SameMemory(abc, ab, 3));  // a block shorter than the length never matches
    EXPECT_TRUE(SameMemory(abc, ab, 0));
    // The 18-byte inputs differ only in their last byte, so only a length of 18 reaches the
    // difference.
    const auto longA = bytes("0123456789abcdefXY");
    const auto longB = bytes("0123456789abcdefXZ");
    EXPECT_FALSE(SameMemory(longA, longB, 18));  // difference in the tail after whole words
    EXPECT_TRUE(SameMemory(longA, longB, 17));

    // Data shorter than the prefix never matches, and an empty prefix matches.
    EXPECT_TRUE(StartsWithShortString(bytes("GIF89a..."), "GIF89a"));
    EXPECT_FALSE(StartsWithShortString(bytes("GIF8"), "GIF89a"));
    EXPECT_TRUE(StartsWithShortString(bytes("x"), ""));
}

// Digits are read case-insensitively and kept in the low 16 bits: "1234F" gives 0x234F and "10000"
// gives 0. Any character that is not a hex digit, including a space or an 'x', makes the whole
// result 0.
TEST(Bytes, HexToWord) {
    const struct {
        const char* text;
        std::uint16_t value;
    } cases[] = {
        {"4A", 74},   {"4G", 0},         {"", 0},     {"ffff", 65535}, {"FfFf", 65535},
        {"10000", 0}, {"1234F", 0x234F}, {"0x10", 0}, {" 1", 0},       {"0009", 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexToWord(c.text), c.value) << c.text;
    // A character that is not a hex digit counts as 0.
    EXPECT_EQ(HexDigitValue('f'), 15);
    EXPECT_EQ(HexDigitValue('G'), 0);
}

// WideToAnsi yields UTF-8: 'é' becomes the two bytes C3 A9.
TEST(Text, WideToAnsiIsUtf8AndInflateRect) {
    EXPECT_EQ(WideToAnsi(QString::fromUtf8("Kamera é")), std::string("Kamera \xC3\xA9"));
    // Both corners move outward by the amount, so (10,20)-(30,40) grown by 2 is (8,18)-(32,42); a
    // negative amount shrinks the rectangle.
    EXPECT_EQ(InflateRectBy(QRect(QPoint(10, 20), QPoint(30, 40)), 2),
              QRect(QPoint(8, 18), QPoint(32, 42)));
    EXPECT_EQ(InflateRectBy(QRect(QPoint(10, 20), QPoint(30, 40)), -3),
              QRect(QPoint(13, 23), QPoint(27, 37)));
}

// The fixed seed makes a failing round reproducible.
TEST(QuickSortList, AgreesWithStdSortOnRandomLists) {
    std::mt19937 random(12345);
    // Returns the sign of a minus b, multiplied by the direction, so a direction of -1 reverses
    // the order.
    auto compare = [](const int* a, const int* b, int direction) {
        return direction * ((*a > *b) - (*a < *b));
    };
    for (int round = 0; round < 500; ++round) {
        const std::size_t size = random() % 300;
        // Values below 10 give long runs of duplicates in lists of up to 299 items; values below
        // 100000 give few.
        const int range = round % 2 == 0 ? 10 : 100000;  // many duplicates, or few
        std::vector<int> values(size);
        for (int& v : values)
            v = static_cast<int>(random() % static_cast<unsigned>(range));
        std::vector<const int*> list;
        for (const int& v : values)
            list.push_back(&v);
        // Every third round sorts with direction -1, which must come out descending.
        const int direction = round % 3 == 0 ? -1 : 1;
        // The list holds pointers into values, so sorting moves the pointers and leaves the values
        // in place.
        QuickSortList(std::span(list), compare, direction);

        std::vector<int> sorted;
        for (const int* p : list)
            sorted.push_back(*p);
        std::vector<int> expected = values;
        if (direction > 0)
            std::sort(expected.begin(), expected.end());
        else
            std::sort(expected.begin(), expected.end(), std::greater<>());
        ASSERT_EQ(sorted, expected) << "round " << round;
        // still the same items, each once
        std::vector<const int*> items = list;
        // After sorting the pointers by address, no two neighbours may be equal, so no item was
        // lost or duplicated during the sort.
        std::sort(items.begin(), items.end());
        ASSERT_EQ(std::adjacent_find(items.begin(), items.end()), items.end());
    }
}

// Lists of zero or one item are returned untouched, without calling compare, which here would
// count every call.
TEST(QuickSortList, ShortListsAreLeftAlone) {
    int calls = 0;
    auto compare = [&](int, int, int) {
        ++calls;
        return 0;
    };
    std::vector<int> empty;
    QuickSortList(std::span(empty), compare, 0);
    std::vector<int> one{7};
    QuickSortList(std::span(one), compare, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(one, std::vector<int>{7});
}

TEST(StartupLists, ProcessesFromTheProcessTable) {
    QTemporaryDir proc;
    ASSERT_TRUE(proc.isValid());
    // Builds a fake process table: a numeric folder per process id holding a "comm" file with its
    // name and a newline.
    auto add = [&](const char* pid, const char* comm) {
        ASSERT_TRUE(QDir(proc.path()).mkpath(pid));
        QFile f(proc.path() + "/" + pid + "/comm");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(comm);
    };
    add("1", "systemd\n");
    add("12", "averyveryverylongprocessname\n");
    add("3", "bash\n");
    add("100", "x\n");
    add("42", "tembrix\n");
    // A folder whose name is not a number, such as "self", is skipped.
    ASSERT_TRUE(QDir(proc.path()).mkpath("self"));  // not a process entry
    // Entries come in numeric id order (1, 3, 12, 42, 100). Each one is a space and the name
    // padded to 20 characters, with a line break after every fourth. arg does not truncate, so the
    // long name is given already cut to its first 20 characters.
    const QString expected = QString(" %1 %2 %3 %4\r\n %5")
                                 .arg("systemd", -20)
                                 .arg("bash", -20)
                                 .arg("averyveryverylongpro", -20)
                                 .arg("tembrix", -20)
                                 .arg("x", -20);
    // The folder to read is passed in, so the test can use its fake table instead of the system
    // one.
    EXPECT_EQ(ListProcesses(proc.path()), expected);

    QTemporaryDir empty;
    // A table with no process entries gives an error text rather than an empty string.
    EXPECT_EQ(ListProcesses(empty.path()), QString("Error retrieving first process."));
    // Without an argument the real process table is read, which always lists at least the test
    // itself.
    EXPECT_TRUE(ListProcesses().size() > 0);
    // Listing windows is not supported here and always gives its error text.
    EXPECT_EQ(ListVisibleWindows(), QString("Error enumerating windows."));
}
