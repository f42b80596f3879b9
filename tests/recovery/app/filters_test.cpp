// Graphics import filters: the registration in the registry file, the test filter library loaded
// through it, and the refusal of libraries or registrations other users could change.

#include "platform/desktop/IniGraphicsFilterStore.h"
#include "recovery/app/aldus.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

namespace {

const QString kFilterDir = QStringLiteral(TEMBRIX_BINARY_DIR "/tests/filters/");

struct Registration {
    QString subkey;
    QString name;
    QString path;
    QString extensions;
    QString extensionsEx;  // empty: not written
};

// Each test gets its own temporary folder holding registry.ini. Members are built in declaration
// order, so dir_ exists before store_ takes its file path, and store_ exists before scope_ is
// built from it.
class GraphicsFilterTest : public testing::Test {
protected:
    // Filters are reloaded at the start and end of every test, so the list a test sees comes from
    // the registry file it wrote and not from one left by an earlier test.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ReloadGraphicsFilters();
    }
    void TearDown() override { ReloadGraphicsFilters(); }

    // A copy of a built filter library with the given mode.
    QString library(const QString& name, mode_t mode = 0755) {
        // The copy keeps the library's base name with ".so", and an earlier copy is removed first
        // because QFile::copy does not overwrite an existing file.
        const QString to = dir_.filePath(name + ".so");
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(kFilterDir + name + ".so", to)) << name.toStdString();
        // The mode is set after copying, so each test decides on group and other write bits
        // itself; the default 0755 gives write access to the owner only.
        EXPECT_EQ(::chmod(QFile::encodeName(to).constData(), mode), 0);
        return to;
    }

    // Writes the registry file and makes the lists use it.
    QString registerFilters(const std::vector<Registration>& filters, mode_t mode = 0600) {
        const QString file = dir_.filePath("registry.ini");
        {
            QSettings s(file, QSettings::IniFormat);
            // Earlier groups are dropped, so a test that registers fewer filters leaves no stale
            // entries behind.
            s.clear();
            for (const Registration& r : filters) {
                // In INI format, a group path with slashes becomes one section name;
                // HandWrittenRegistration writes that same section name by hand.
                s.beginGroup("SOFTWARE/Microsoft/Shared Tools/Graphics Filters/Import/" + r.subkey);
                s.setValue("Name", r.name);
                s.setValue("Path", r.path);
                s.setValue("Extensions", r.extensions);
                // An empty ExtensionsEx writes no key at all, so the lists can tell an absent
                // value from a present one.
                if (!r.extensionsEx.isEmpty())
                    s.setValue("ExtensionsEx", r.extensionsEx);
                s.endGroup();
            }
        }
        // The default 0600 leaves the registry writable by its owner alone; UnsafeFilters passes
        // 0660 to make it group-writable.
        EXPECT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
        return file;
    }

    QString picture(const QString& name, const QByteArray& content) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    QTemporaryDir dir_;
    // The store is told to read this folder's registry.ini, which registerFilters and
    // HandWrittenRegistration write.
    platform::IniGraphicsFilterStore store_{dir_.filePath("registry.ini")};
    platform::ScopedGraphicsFilterStore scope_{store_};
};

class FilterLibraries : public GraphicsFilterTest,
                        public testing::WithParamInterface<const char*> {};

// The filter is found by its extension in any case, called through its entry points and gives
// its picture with the size to show it at.
TEST_P(FilterLibraries, ImportThroughTheRegistration) {
    registerFilters({{"Test", " Test filter ", library(GetParam()), "PCD, cdr", {}}});
    EXPECT_TRUE(isFilterExtension("photo.pcd"));
    EXPECT_TRUE(isFilterExtension("PHOTO.PCD"));
    EXPECT_TRUE(isFilterExtension("drawing.Cdr"));
    EXPECT_FALSE(isFilterExtension("photo.tif"));
    // A bare name with no dot has no extension, so it is not claimed even though it equals a
    // registered extension.
    EXPECT_FALSE(isFilterExtension("pcd"));
    ASSERT_EQ(ImportFilters().filters().size(), 1u);
    EXPECT_EQ(ImportFilters().filters()[0]->name, "Test filter");

    for (const char* name : {"photo.pcd", "PHOTO.PCD"}) {
        // The picture text is read by the test library; the expected size, pixel and width/height
        // below are the values that library must give for it.
        const TFilterImport got = ImportViaFilter(picture(name, "TEFILTER 3 2 10 20 30 255"));
        ASSERT_FALSE(got.metafile.isEmpty()) << got.message.toStdString();
        EXPECT_EQ(got.metafile.image.size(), QSize(3, 2));
        EXPECT_EQ(got.metafile.image.pixel(2, 1), qRgba(10, 20, 30, 255));
        EXPECT_EQ(got.metafile.width, 6);
        EXPECT_EQ(got.metafile.height, 4);
    }
    // The same file imported again: the library was unloaded after the first import.
    EXPECT_FALSE(ImportViaFilter(dir_.filePath("photo.pcd")).metafile.isEmpty());
}

// Each value is the base name of a built library passed to library(), so the same test runs once
// against each build.
INSTANTIATE_TEST_SUITE_P(ImportEntryNames, FilterLibraries,
                         testing::Values("testfilter", "testfilter_lowercase"));

TEST_F(GraphicsFilterTest, LibraryWithGetFilterVersionGivesNoPicture) {
    registerFilters({{"Versioned", "Versioned", library("testfilter_versioned"), "pcd", {}}});
    ASSERT_TRUE(isFilterExtension("a.pcd"));
    const TFilterImport got = ImportViaFilter(picture("a.pcd", "TEFILTER 1 1 1 1 1 1"));
    EXPECT_TRUE(got.metafile.isEmpty());
    EXPECT_TRUE(got.message.contains("GetFilterVersion")) << got.message.toStdString();
}

// The first filter that claims the extension is the only one asked.
TEST_F(GraphicsFilterTest, FirstClaimingFilterIsTheOnlyOneTried) {
    // A is listed first and gives no picture; B would decode the picture, so an empty result shows
    // B was never asked.
    registerFilters({{"A", "Versioned", library("testfilter_versioned"), "pcd", {}},
                     {"B", "Working", library("testfilter"), "pcd", {}}});
    EXPECT_TRUE(ImportViaFilter(picture("a.pcd", "TEFILTER 1 1 1 1 1 1")).metafile.isEmpty());
}

TEST_F(GraphicsFilterTest, FilterThatGivesNoPictureLeavesTheMetafileEmpty) {
    registerFilters({{"Test", "Test", library("testfilter"), "pcd", {}}});
    // The content lacks the format the test library expects, so the library gives nothing and the
    // import must still report a message.
    const TFilterImport got = ImportViaFilter(picture("a.pcd", "not for this filter"));
    EXPECT_TRUE(got.metafile.isEmpty());
    EXPECT_FALSE(got.message.isEmpty());
}

struct ListCase {
    const char* name;
    Registration reg;  // the library path "lib" is replaced by the test library
    bool deleteLibrary;
    std::vector<const char*> claimed, notClaimed;
};
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class FilterLists : public GraphicsFilterTest, public testing::WithParamInterface<ListCase> {};

TEST_P(FilterLists, ClaimTheRegisteredExtensionsOfUsableFilters) {
    const ListCase& c = GetParam();
    Registration r = c.reg;
    // "lib" stands for a fresh copy of the working test library; any other path, including an
    // empty one, is registered as it is.
    if (r.path == "lib")
        r.path = library("testfilter");
    registerFilters({r});
    // The library is deleted after registration but before any extension is asked, so the list
    // must check the file when it is built.
    if (c.deleteLibrary)
        QFile::remove(r.path);
    for (const char* name : c.claimed)
        EXPECT_TRUE(isFilterExtension(name)) << name;
    for (const char* name : c.notClaimed)
        EXPECT_FALSE(isFilterExtension(name)) << name;
}

// In ExtensionsExWins, "pcd" appears only in Extensions and is not claimed. NoName has a blank
// name, NoExtensions has a list that splits to nothing, and NoLibrary has an empty path.
INSTANTIATE_TEST_SUITE_P(
    Registrations, FilterLists,
    testing::Values(ListCase{"ExtensionsExWins",
                             {"T", "T", "lib", "pcd", "cdr wpg"},
                             false,
                             {"a.cdr", "a.WPG"},
                             {"a.pcd"}},
                    ListCase{"DeletedLibrary", {"T", "T", "lib", "pcd", {}}, true, {}, {"a.pcd"}},
                    ListCase{"NoName", {"T", "  ", "lib", "pcd", {}}, false, {}, {"a.pcd"}},
                    ListCase{
                        "NoExtensions", {"T", "T", "lib", " , ", {}}, false, {}, {"a.pcd", "a"}},
                    ListCase{"NoLibrary", {"T", "T", "", "pcd", {}}, false, {}, {"a.pcd"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(GraphicsFilterTest, NothingRegisteredClaimsNothing) {
    // No registry file is written here, so the list is built from a missing file, and names
    // without a usable extension are tried too.
    for (const char* name : {"a.pcd", "a.tif", "a", ".", ""})
        EXPECT_FALSE(isFilterExtension(name)) << name;
    EXPECT_TRUE(ImportViaFilter("a.pcd").metafile.isEmpty());
}

// Commas, blanks and tabs all separate entries, entries are lowercased and empty ones are dropped.
// Quotes keep inner blanks, and a doubled quote yields a single one, as in "a""b" giving a"b.
TEST(FilterExtensionLists, SplitLikeACommaList) {
    const std::vector<std::pair<QString, QStringList>> cases = {
        {"PCD", {"pcd"}},
        {"pcd, CDR ,wpg", {"pcd", "cdr", "wpg"}},
        {"pcd cdr\twpg", {"pcd", "cdr", "wpg"}},
        {"\"tif f\", pcd,,", {"tif f", "pcd"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {" , ,", {}},
        {"", {}},
    };
    for (const auto& [text, want] : cases)
        EXPECT_EQ(SplitFilterExtensions(text), want) << text.toStdString();
}

// Registrations and libraries that others could change are not used.
struct UnsafeCase {
    const char* name;
    mode_t libraryMode;
    // A value of 0 means no chown is done; it is not a request to hand the file to root.
    uid_t libraryOwner;  // 0: left as created
    mode_t registryMode;
    uid_t registryOwner;
    const char* reason;
};
void PrintTo(const UnsafeCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr uid_t kOtherUser = 65534;

class UnsafeFilters : public GraphicsFilterTest, public testing::WithParamInterface<UnsafeCase> {};

TEST_P(UnsafeFilters, AreRefusedWithTheReason) {
    const UnsafeCase& c = GetParam();
    // Cases that only change modes run without root; only a chown to another user needs it.
    if ((c.libraryOwner != 0 || c.registryOwner != 0) && ::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const QString lib = library("testfilter", c.libraryMode);
    const QString reg = registerFilters({{"Test", "Test", lib, "pcd", {}}}, c.registryMode);
    if (c.libraryOwner != 0) {
        // The chown comes after the chmod done by library() and registerFilters, and it keeps the
        // mode those calls set.
        ASSERT_EQ(::chown(QFile::encodeName(lib).constData(), c.libraryOwner, 0), 0);
    }
    if (c.registryOwner != 0) {
        ASSERT_EQ(::chown(QFile::encodeName(reg).constData(), c.registryOwner, 0), 0);
    }

    EXPECT_FALSE(isFilterExtension("a.pcd"));
    const QString refusals = ImportFilters().refusals().join('\n');
    // All refusal texts are joined, so the reason only has to appear somewhere in the list.
    EXPECT_TRUE(refusals.contains(c.reason)) << refusals.toStdString();
    EXPECT_TRUE(ImportViaFilter(picture("a.pcd", "TEFILTER 1 1 1 1 1 1")).metafile.isEmpty());
}

// A group-writable registration gives a different reason from a group-writable library: it names
// the whole set of graphics filters as unused.
INSTANTIATE_TEST_SUITE_P(Refusals, UnsafeFilters,
                         testing::Values(UnsafeCase{"GroupWritableLibrary", 0775, 0, 0600, 0,
                                                    "may be changed by other users"},
                                         UnsafeCase{"WorldWritableLibrary", 0757, 0, 0600, 0,
                                                    "may be changed by other users"},
                                         UnsafeCase{"LibraryOfAnotherUser", 0755, kOtherUser, 0600,
                                                    0, "belongs to another user"},
                                         UnsafeCase{"GroupWritableRegistration", 0755, 0, 0660, 0,
                                                    "The graphics filters are not used"},
                                         UnsafeCase{"RegistrationOfAnotherUser", 0755, 0, 0600,
                                                    kOtherUser, "belongs to another user"}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// A library that becomes writable for others after the list was made is checked again before it
// is loaded.
TEST_F(GraphicsFilterTest, LibraryIsCheckedAgainBeforeLoading) {
    const QString lib = library("testfilter");
    registerFilters({{"Test", "Test", lib, "pcd", {}}});
    ASSERT_TRUE(isFilterExtension("a.pcd"));
    ASSERT_EQ(::chmod(QFile::encodeName(lib).constData(), 0777), 0);
    const TFilterImport got = ImportViaFilter(picture("a.pcd", "TEFILTER 1 1 1 1 1 1"));
    EXPECT_TRUE(got.metafile.isEmpty());
    EXPECT_TRUE(got.message.contains("may be changed by other users")) << got.message.toStdString();
}

// A registration written by hand, with the INI file's own list syntax for the extensions.
TEST_F(GraphicsFilterTest, HandWrittenRegistration) {
    const QString lib = library("testfilter");
    QFile ini(dir_.filePath("registry.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The value "pcd, cdr" is unquoted, so QSettings reads it as a string list rather than one
    // string; the store must accept that form too.
    ini.write(
        "[SOFTWARE/Microsoft/Shared Tools/Graphics Filters/Import/Hand]\n"
        "Name=Hand\nPath=" +
        QFile::encodeName(lib) + "\nExtensions=pcd, cdr\n");
    ini.close();
    // Setting 0600 explicitly keeps the result from depending on the umask the file was created
    // under.
    ASSERT_EQ(::chmod(QFile::encodeName(ini.fileName()).constData(), 0600), 0);
    EXPECT_TRUE(isFilterExtension("a.pcd"));
    EXPECT_TRUE(isFilterExtension("a.cdr"));
}

}  // namespace
