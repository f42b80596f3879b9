/*
 * Tests the built-in English resources and the resource source parser. The built-in set must equal
 * what English.rcs parses to and keep texts character for character. Certain ids must take the
 * right format conversions, and the main window's menus, toolbars, keys and dialogs must be
 * present. A module in force replaces every lookup, and a translated format is used only when its
 * conversions match. Faulty source text is refused with its line and fault, and the generated ids
 * header holds one constant per name.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "tools/ResourceSource.h"
#include "wiper/resources/ResourceSetModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

using namespace skarvel;

// If the file cannot be opened, readAll yields empty text, and the parse or comparison fails the
// test.
QString englishSource() {
    QFile file(QStringLiteral(TEMBRIX_SOURCE_DIR "/wiper/resources/English.rcs"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
}

TEST(BuiltinResources, HoldEverythingTheSourceHoldsUnchanged) {
    QString error;
    const auto parsed = tools::parseResourceSource(englishSource(), &error);
    ASSERT_TRUE(parsed) << qPrintable(error);
    // The whole set is compared, so any string, dialog, menu, toolbar or key table that differs
    // from the source fails here.
    EXPECT_EQ(builtinResources().resources(), parsed->resources);
}

// Texts with escapes, quotes inside, blanks at the end and two blanks after a full stop.
TEST(BuiltinResources, KeepTextsExactlyAsWritten) {
    const std::pair<int, const char*> texts[] = {
        {61491,
         "This method will overwrite the target data area with a fixed value (0x00) throughout "
         "the entire area. Also known as \"Physical Format\""},
        {61525, "Grade 6. Bit Toggle "},
        {61493, "File %s:\nWriting Zeros"},
        {61465, "File %s\n Writing Pattern Sequence"},
        {61564, "Writing zeros on \nDrive %s"},
        {61583,
         "Not possible to open the Disk Format dialog\n\nOpen 'My Computer' and Format the Drive "
         "manually.\n\n"},
        {61573, "Deleted On                   :"},
        {57664, " "},
        {129, "\nDorvan\nDorvan\n\n\nDorvane.Document\nDorvan Document"},
    };
    for (const auto& [id, text] : texts)
        EXPECT_EQ(LoadResString(id), QString::fromUtf8(text)) << id;
    // An id with no text loads as an empty string.
    EXPECT_TRUE(LoadResString(57670).isEmpty());
}

// The ids without a text of their own get ours: one drive letter, the byte for 61625.
TEST(BuiltinResources, GiveTheDriveModeAndCertificateIdsTextsOfTheirOwn) {
    using platform::ConversionKind;
    // Each of these must take exactly one text conversion. 61625 takes a text then an unsigned,
    // and 61570 a single signed one.
    for (int id : {61616, 61618, 61619, 61620, 61621, 61622, 61623, 61624, 61626}) {
        const auto kinds = platform::formatConversions(LoadResString(id));
        ASSERT_TRUE(kinds) << id;
        EXPECT_EQ(*kinds, std::vector<ConversionKind>{ConversionKind::Text}) << id;
    }
    EXPECT_EQ(*platform::formatConversions(LoadResString(61625)),
              (std::vector<ConversionKind>{ConversionKind::Text, ConversionKind::Unsigned}));
    EXPECT_EQ(*platform::formatConversions(LoadResString(61570)),
              std::vector<ConversionKind>{ConversionKind::Signed});
    for (int id : {61612, 61613, 61614})
        EXPECT_FALSE(LoadResString(id).trimmed().isEmpty()) << id;
}

TEST(BuiltinResources, CarryTheMenusToolbarsAndKeysOfTheMainWindow) {
    const ResourceModule& r = builtinResources();
    ASSERT_TRUE(r.findToolbar(128));
    EXPECT_EQ(r.findToolbar(128)->commands,
              (std::vector<int>{res::ID_REFRESH, res::ID_DELETE, res::ID_WIPE_DRIVE,
                                res::ID_VIEW_OPTIONS, res::ID_UP_ONE_LEVEL}));
    ASSERT_TRUE(r.findToolbar(184));
    EXPECT_EQ(r.findToolbar(184)->commands, (std::vector<int>{57664, 57670, 57665, 61608}));
    ASSERT_TRUE(r.findMenu(129));
    QStringList popups;
    // Each popup is written as its depth followed by its text, so "1&Icon Type" is nested one
    // level inside "&View".
    for (const MenuEntry& e : r.findMenu(129)->entries)
        if (e.kind == MenuEntry::Kind::Popup)
            popups << QString::number(e.depth) + e.text;
    EXPECT_EQ(popups, (QStringList{"0&Action Menu", "0&View", "1&Icon Type", "0&Help"}));
    ASSERT_TRUE(r.findAccelerators(128));
    EXPECT_EQ(r.findAccelerators(128)->entries.front(), (AcceleratorEntry{"Ctrl+D", 32773}));
    ASSERT_TRUE(r.findDialog(res::IDD_DELETE_TYPE));
    EXPECT_EQ(r.findDialog(res::IDD_DELETE_TYPE)->title, "Select Delete Type");
    EXPECT_EQ(r.findDialog(res::IDD_DELETE_TYPE)->controls.front(),
              (DialogControl{1, "defpushbutton", "OK", 107, 193, 54, 21}));
}

// A language module replaces every lookup; a translated format is used only when its
// conversions match the English text's.
TEST(ResourceHandle, LooksUpThroughTheModuleInForce) {
    ResourceSet german;
    german.strings[61483] = "Durchgang %d/%d";
    // The English text takes a %s here, so this format is refused. The call below falls back to
    // the English text.
    german.strings[61493] = "Datei %d:\nNullen";  // wrong conversion
    german.strings[61490] = "Nullen schreiben";
    const ResourceSetModule module(german);
    {
        ScopedResourceHandle scoped(module);
        EXPECT_EQ(&resourceHandle(), &module);
        EXPECT_EQ(LoadResString(61490), "Nullen schreiben");
        EXPECT_EQ(FormatResString(61483, {2, 3}), "Durchgang 2/3");
        EXPECT_EQ(FormatResString(61493, {"/a"}), "File /a:\nWriting Zeros");
        // An id the module lacks loads as empty and is not taken from English, and FormatResString
        // behaves the same way.
        EXPECT_TRUE(LoadResString(61491).isEmpty());
        EXPECT_TRUE(FormatResString(61458, {"/a"}).isEmpty());
    }
    // Leaving the scope puts the built-in module back in force.
    EXPECT_EQ(&resourceHandle(), &builtinResources());
    EXPECT_EQ(LoadResString(61490), "Zero Write");
}

struct BadSource {
    const char* text;
    const char* error;
};

// Prints the expected error instead of the raw bytes of the struct.
void PrintTo(const BadSource& c, std::ostream* os) {
    *os << c.error;
}

class ResourceSourceErrors : public testing::TestWithParam<BadSource> {};

TEST_P(ResourceSourceErrors, NameTheLineAndTheFault) {
    QString error;
    EXPECT_FALSE(tools::parseResourceSource(QString::fromUtf8(GetParam().text), &error));
    EXPECT_EQ(error, QString::fromUtf8(GetParam().error));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ResourceSourceErrors,
    testing::Values(
        BadSource{"# texts\nSTRING 1 IDS_A \"open", "line 2: text without its closing quote"},
        BadSource{"STRING 1 IDS_A \"a\\q\"", "line 1: unknown escape \\q"},
        BadSource{"STRING 1 IDS_A \"a\"\nSTRING 2 IDS_A \"b\"",
                  "line 2: IDS_A is 1 already, not 2"},
        BadSource{"STRING 1 IDS_A \"a\"\nSTRING 1 IDS_B \"b\"", "line 2: string 1 defined twice"},
        BadSource{"STRING x IDS_A \"a\"", "line 1: 'x' is not a number from 1 to 65535"},
        BadSource{"STRING 1 IDS_A", "line 1: 4 words expected, 3 found"},
        BadSource{"TABLE 1", "line 1: unknown keyword TABLE"},
        BadSource{"MENU 5 IDR_M\nITEM 1 \"a\"\nEND", "line 2: menu entries belong in a POPUP"},
        BadSource{"TOOLBAR 5 IDR_T 16 16\nBUTTON 1", "line 2: END missing at the end of the file"},
        BadSource{"DIALOG 5 IDD_D \"t\" - -\nCONTROL -1 IDC_X static \"\" - - - -\nEND",
                  "line 2: a control without id has no name"}));

TEST(ResourceSource, WritesOneConstantPerName) {
    QString error;
    // ID_DELETE is defined both as a command and as a string with the same number. The header must
    // still declare it only once.
    const auto parsed = tools::parseResourceSource(
        "COMMAND 32773 ID_DELETE\nSTRING 32773 ID_DELETE \"\\nDelete\"\nSTRING 7 IDS_B \"b\"",
        &error);
    ASSERT_TRUE(parsed) << qPrintable(error);
    const QByteArray header = tools::resourceIdsHeader(*parsed);
    EXPECT_EQ(header.count("ID_DELETE"), 1);
    // Each constant is written as an inline constexpr int with its number.
    EXPECT_TRUE(header.contains("inline constexpr int IDS_B = 7;"));
}

}  // namespace
