/*
 * Tests loading a language library and reading resource tables. The German library must lie in the
 * program folder under the name FileName gives and hold exactly what German.rcs parses to. Once
 * put in force, its strings are served through LoadResString and FormatResString, and destroying
 * the library returns lookups to the built-in English set. Bad paths are refused with a message
 * that names the path and the reason, leaving the built-in set in force. readResourceTable accepts
 * a small well-formed table and refuses each single kind of damage with its own reason.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "tools/ResourceSource.h"
#include "wiper/resources/LanguageLibrary.h"
#include "wiper/resources/ResourceSetModule.h"
#include "wiper/resources/ResourceTableReader.h"

namespace {

using namespace skarvel;

const QString kGerman = QStringLiteral(SKARVEL_GERMAN_LIBRARY);

// EXPECT is used because ASSERT cannot return from a function with a value. On a failed parse an
// empty ResourceSet comes back, so the comparison with the loaded module fails instead.
ResourceSet germanSource() {
    QFile file(QStringLiteral(TEMBRIX_SOURCE_DIR "/wiper/resources/German.rcs"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    const auto parsed = tools::parseResourceSource(QString::fromUtf8(file.readAll()), &error);
    EXPECT_TRUE(parsed) << qPrintable(error);
    return parsed ? parsed->resources : ResourceSet();
}

// The German library lies beside the program under the name the program asks for, and hands
// out exactly what its source holds.
TEST(LanguageLibrary, LoadsTheGermanLibraryFromTheProgramFolder) {
    // The build-time path must be the program's bin/wipetool folder joined with the name the
    // program asks for.
    EXPECT_EQ(QFileInfo(kGerman).absoluteFilePath(),
              QStringLiteral(TEMBRIX_BINARY_DIR "/bin/wipetool/") +
                  LanguageLibrary::FileName(u"SkarvelGer"));
    // FileName adds the lib prefix and the .so suffix to the bare name.
    EXPECT_EQ(LanguageLibrary::FileName(u"SkarvelGer"), "libSkarvelGer.so");
    QString error;
    const auto library = LanguageLibrary::Load(kGerman, &error);
    ASSERT_TRUE(library) << qPrintable(error);
    const auto* module = dynamic_cast<const ResourceSetModule*>(&library->module());
    ASSERT_TRUE(module);
    EXPECT_EQ(module->resources(), germanSource());

    // Puts the library's module in force for this scope, so the lookups below read German texts.
    ScopedResourceHandle german(library->module());
    EXPECT_EQ(LoadResString(61490), "Nullschreiben");
    // The three unsigned arguments fill the hour, minute and second places of the German format.
    EXPECT_EQ(FormatResString(61488, {1u, 2u, 3u}), "1 Std. 2 Min. 3 Sek.");
    EXPECT_EQ(FormatResString(61468, {"/k/a.jpg", 0x92u}), "Datei /k/a.jpg\nWert 0x92 schreiben");
}

TEST(LanguageLibrary, UnloadingTheLibraryInForceGivesTheBuiltInResourcesBack) {
    QString error;
    auto library = LanguageLibrary::Load(kGerman, &error);
    ASSERT_TRUE(library) << qPrintable(error);
    // Set without a scope guard, so the only thing that can restore the built-in set here is
    // destroying the library.
    setResourceHandle(&library->module());
    EXPECT_EQ(LoadResString(61490), "Nullschreiben");
    // Destroying the library that is in force hands the resource handle back to the built-in
    // module.
    library.reset();
    EXPECT_EQ(&resourceHandle(), &builtinResources());
    EXPECT_EQ(LoadResString(61490), "Zero Write");
}

struct Refusal {
    const char* name;
    // The path asked for; temp is a folder holding "text.so", a text file.
    std::function<QString(const QString& temp)> path;
    // An empty reason means the loader's own message is accepted as long as it adds more than
    // three characters after the fixed prefix.
    const char* reason;  // empty: the loader's own reason
};

class LanguageLibraryRefusal : public testing::TestWithParam<Refusal> {
protected:
    // The current folder is the program folder, where a relative name would find the library.
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        // text.so is a plain text file with a library's suffix, for the TextFile case, where the
        // loader itself must reject it.
        QFile text(temp_.filePath(QStringLiteral("text.so")));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a library\n");
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(QFileInfo(kGerman).absolutePath()));
    }
    // Restores the previous folder, so later tests do not run from the program folder.
    void TearDown() override { QDir::setCurrent(previous_); }

    QTemporaryDir temp_;
    QString previous_;
};

TEST_P(LanguageLibraryRefusal, RefusesWithTheReasonAndThePath) {
    const QString path = GetParam().path(temp_.path());
    QString error;
    EXPECT_FALSE(LanguageLibrary::Load(path, &error));
    // The message always starts with the quoted path, whatever the reason.
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("Cannot load the language library \"%1\": ").arg(path)))
        << qPrintable(error);
    const QString reason = QString::fromUtf8(GetParam().reason);
    if (reason.isEmpty())
        EXPECT_GT(error.size(),
                  QStringLiteral("Cannot load the language library \"%1\": ").arg(path).size() + 3);
    else
        EXPECT_TRUE(error.endsWith(reason)) << qPrintable(error);
    // A refused load must leave the built-in resources in force.
    EXPECT_EQ(&resourceHandle(), &builtinResources());
}

// The cases cover relative, Qt-resource and empty paths, a missing file, a folder, a text file and
// a real library without the resource entry. Each expects its own reason.
INSTANTIATE_TEST_SUITE_P(
    Paths, LanguageLibraryRefusal,
    testing::Values(
        Refusal{"BareName", [](const QString&) { return QStringLiteral("libSkarvelGer.so"); },
                "the path is not absolute"},
        Refusal{"CurrentFolder",
                [](const QString&) { return QStringLiteral("./libSkarvelGer.so"); },
                "the path is not absolute"},
        Refusal{"RelativeFolder",
                [](const QString&) { return QStringLiteral("../wipetool/libSkarvelGer.so"); },
                "the path is not absolute"},
        Refusal{"QtResourcePath",
                [](const QString&) { return QStringLiteral(":/libSkarvelGer.so"); },
                "the path is not absolute"},
        Refusal{"Empty", [](const QString&) { return QString(); }, "the path is not absolute"},
        Refusal{"Missing",
                [](const QString& temp) { return temp + QStringLiteral("/libSkarvelFrn.so"); },
                "the file does not exist"},
        Refusal{"Folder", [](const QString& temp) { return temp; }, "it is not a file"},
        Refusal{"TextFile", [](const QString& temp) { return temp + QStringLiteral("/text.so"); },
                ""},
        Refusal{"NoResources",
                [](const QString&) { return QStringLiteral(SKARVEL_NO_RESOURCES_LIBRARY); },
                "it carries no resources (no entry SkarvelLanguageResources)"}),
    [](const testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

// A table with one entry of each kind, which the cases below damage one way each.
struct SmallTable {
    // Each array is paired with its count in table. Dialogs, menus, toolbars and accelerators
    // refer into the shared arrays by first index and count: dialog 100 takes control 0 with count
    // 1, and menu 129 takes entries 0 and 1.
    builtin::BuiltinString strings[1] = {{7, "sieben"}};
    builtin::BuiltinControl controls[1] = {{1, "pushbutton", "OK", -1, -1, -1, -1}};
    builtin::BuiltinDialog dialogs[1] = {{100, "Titel", -1, -1, 0, 1}};
    // The Popup entry has depth 0 and the Item under it depth 1. The reader keeps these values, as
    // the back() check below shows.
    builtin::BuiltinMenuEntry entries[2] = {{builtin::BuiltinMenuEntry::Popup, 0, 0, "&Datei"},
                                            {builtin::BuiltinMenuEntry::Item, 1, 57665, "&Ende"}};
    builtin::BuiltinMenu menus[1] = {{129, 0, 2}};
    int buttons[2] = {32781, 0};
    builtin::BuiltinToolbar toolbars[1] = {{128, 48, 48, 0, 2}};
    builtin::BuiltinKey keys[1] = {{"F5", 32781}};
    builtin::BuiltinAccelerators accelerators[1] = {{128, 0, 1}};
    // table points into this object's own arrays. A SmallTable must be used where it was built,
    // because a copy's table would still point at the original's arrays.
    builtin::ResourceTable table = {builtin::kResourceTableMark,
                                    builtin::kResourceTableLayout,
                                    strings,
                                    1,
                                    controls,
                                    1,
                                    dialogs,
                                    1,
                                    entries,
                                    2,
                                    menus,
                                    1,
                                    buttons,
                                    2,
                                    toolbars,
                                    1,
                                    keys,
                                    1,
                                    accelerators,
                                    1};
};

TEST(ResourceTableReader, ReadsEveryKindOfResource) {
    SmallTable small;
    QString error;
    const auto r = readResourceTable(small.table, &error);
    ASSERT_TRUE(r) << qPrintable(error);
    EXPECT_EQ(r->strings.at(7), "sieben");
    EXPECT_EQ(r->dialogs.at(100).controls,
              (std::vector<DialogControl>{{1, "pushbutton", "OK", -1, -1, -1, -1}}));
    EXPECT_EQ(r->menus.at(129).entries.back(),
              (MenuEntry{MenuEntry::Kind::Item, 1, 57665, "&Ende"}));
    // Both button values, including the 0, come through unchanged into commands.
    EXPECT_EQ(r->toolbars.at(128).commands, (std::vector<int>{32781, 0}));
    EXPECT_EQ(r->accelerators.at(128).entries, (std::vector<AcceleratorEntry>{{"F5", 32781}}));
}

struct Damage {
    const char* name;
    std::function<void(SmallTable&)> apply;
    const char* reason;
};

class ResourceTableDamage : public testing::TestWithParam<Damage> {};

// Each case changes exactly one field of a fresh table. The error must then equal its reason word
// for word.
TEST_P(ResourceTableDamage, IsRefusedWithItsReason) {
    SmallTable small;
    GetParam().apply(small);
    QString error;
    EXPECT_FALSE(readResourceTable(small.table, &error));
    EXPECT_EQ(error, QString::fromUtf8(GetParam().reason));
}

// A raised count, a negative first index and a first index past the end are all reported as
// reaching outside the table, under the id of the resource that holds them.
INSTANTIATE_TEST_SUITE_P(
    Faults, ResourceTableDamage,
    testing::Values(Damage{"Mark", [](SmallTable& s) { s.table.mark = 0x464c457f; },
                           "it is not a resource table of this program"},
                    Damage{"Layout", [](SmallTable& s) { s.table.layout = 2; },
                           "its layout 2 is not the layout 1 this program reads"},
                    Damage{"MissingStrings", [](SmallTable& s) { s.table.strings = nullptr; },
                           "the strings are missing"},
                    Damage{"StringWithoutText", [](SmallTable& s) { s.strings[0].text = nullptr; },
                           "string 7 has no text"},
                    Damage{"ControlsOutside", [](SmallTable& s) { s.dialogs[0].controlCount = 2; },
                           "dialog 100 reaches outside the table"},
                    Damage{"NegativeSlice", [](SmallTable& s) { s.menus[0].firstEntry = -1; },
                           "menu 129 reaches outside the table"},
                    Damage{"ButtonsOutside", [](SmallTable& s) { s.toolbars[0].firstButton = 2; },
                           "toolbar 128 reaches outside the table"},
                    Damage{"KeyWithoutName", [](SmallTable& s) { s.keys[0].key = nullptr; },
                           "a key of accelerator table 128 has no text"}),
    [](const testing::TestParamInfo<Damage>& p) { return std::string(p.param.name); });

}  // namespace
