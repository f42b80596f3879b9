/*
 * Tests the strings table parser and the shared language object that uses it. Parsing is checked
 * on entries, comments, escapes and a leading byte order mark, and on damaged text, whose error
 * message names the line where reading failed. The language tests install tables into the one
 * shared Lang, so their fixture clears the table after each test. Table loading takes the first
 * fitting user language and logs a damaged table it skips. The last two tests read the German
 * table from the build folder and every MacText literal in the sources under mac.
 */
#include "mac/engine/Lang.h"
#include "mac/engine/MacLog.h"
#include "mac/engine/StringsTable.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A parse failure is recorded as a test failure with the parser's message, and an empty table is
// returned instead so the calling test can still run its checks.
StringsTable tableOf(const char* text) {
    QString error;
    auto table = StringsTable::parse(text, &error);
    EXPECT_TRUE(table.has_value()) << error.toStdString();
    return table.value_or(StringsTable());
}

TEST(StringsTableFile, EntriesCommentsAndEscapes) {
    // The text opens with the UTF-8 byte order mark, which the parser must skip; keys and values
    // use the escapes \", \n, \\, \t and \r, which come back decoded.
    const StringsTable t = tableOf(
        "\xEF\xBB\xBF/* header\n comment */\n"
        "\"Close\" = \"Schließen\";  // trailing comment\n"
        "\"Say \\\"hi\\\"\"=\"Sag \\\"hallo\\\"\";\n"
        "\"Two\\nlines\\\\\" = \"Zwei\\tZeilen\\r\";\n");
    EXPECT_EQ(t.lookup("Close"), "Schließen");
    EXPECT_EQ(t.lookup("Say \"hi\""), "Sag \"hallo\"");
    EXPECT_EQ(t.lookup("Two\nlines\\"), "Zwei\tZeilen\r");
    // A key with no entry looks up to itself rather than to an empty string.
    EXPECT_EQ(t.lookup("Not there"), "Not there");
    EXPECT_TRUE(tableOf("  \n/* only a comment */\n").isEmpty());
}

TEST(StringsTableFile, DamagedFilesAreRefusedWithTheLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"\"a\" = \"b\"\n\"c\" = \"d\";", "line 2: ';' expected"},
        {"\"a\" \"b\";", "line 1: '=' expected"},
        {"\"a\" = \"b", "line 1: unfinished text"},
        {"\"a\" = b;", "line 1: '\"' expected"},
        {"\n\n\"a\\q\" = \"b\";", "line 3: unknown escape \\q"},
        {"/* open", "line 1: unfinished comment"},
        {"\"a\" = \"\xFF\";", "the file is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString error;
        EXPECT_FALSE(StringsTable::parse(c.text, &error).has_value());
        EXPECT_EQ(error, c.error);
    }
}

class LangTable : public ::testing::Test {
protected:
    // Lang is one shared instance for the whole process, so without this reset a table set by one
    // test would still be in place for the next.
    void TearDown() override { Lang::sharedInstance().setTable({}); }
    // Creates any parent folder such as de.lproj before writing; a failed ASSERT here returns from
    // this helper only, not from the test.
    void write(const QString& relative, const QByteArray& text) {
        const QString path = dir.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QTemporaryDir dir;
};

TEST_F(LangTable, TitlesGetTheProductNameLabelsKeepThePlaceholder) {
    Lang& lang = Lang::sharedInstance();
    lang.setTable(
        tableOf("\"About $AppNameShort\" = \"Über $AppNameShort\";\n"
                "\"$AppNameLong and $AppNameLong\" = \"$AppNameLong und $AppNameLong\";"));
    // localizedStringForKey swaps $AppNameShort for the product name, while tableString returns
    // the stored entry with the placeholder kept.
    EXPECT_EQ(lang.localizedStringForKey("About $AppNameShort"), "Über Tembrix");
    EXPECT_EQ(lang.tableString("About $AppNameShort"), "Über $AppNameShort");
    EXPECT_EQ(lang.localizedStringForKey("$AppNameLong and $AppNameLong"), "Tembrix und Tembrix");
    // A key with no entry still gets its placeholder replaced, so the English fallback shows the
    // product name too.
    EXPECT_EQ(lang.localizedStringForKey("Quit $AppNameShort"), "Quit Tembrix");
    EXPECT_EQ(lang.localizedStringForKey("No entry"), "No entry");
    // Replaced text is not scanned again: "$A" becoming "$A$A" in "x$Ax$A" gives "x$A$Ax$A$A" and
    // does not repeat without end.
    EXPECT_EQ(Lang::replaceWordsInString("x$Ax$A", "$A", "$A$A"), "x$A$Ax$A$A");
}

TEST_F(LangTable, TheFirstUserLanguageWithATableIsUsed) {
    write("de.lproj/Localizable.strings", "\"Close\" = \"Schließen\";");
    write("fr_CA.lproj/Localizable.strings", "\"Close\" = \"Fermer\";");
    write("it.lproj/Localizable.strings", "\"Close\" = ");  // damaged
    // "fr-CA" finds fr_CA, its hyphen turned into an underscore; "fr-FR" has no table and falls
    // through to "de-AT", which finds de; a leading "en-US" ends with no table although German
    // follows it.
    const struct {
        QStringList languages;
        const char* language;
        const char* close;
    } cases[] = {
        {{"de-DE"}, "de", "Schließen"},
        {{"fr-CA", "de"}, "fr_CA", "Fermer"},
        {{"fr-FR", "de-AT"}, "de", "Schließen"},
        {{"en-US", "de-DE"}, "", "Close"},
        {{"it-IT"}, "", "Close"},
        {{}, "", "Close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.join(',').toStdString());
        QStringList log;
        // The sink catches log lines only while this iteration runs; only the damaged Italian
        // table should produce a line.
        ScopedMacLogSink sink([&log](const QString& line) { log << line; });
        Lang& lang = Lang::sharedInstance();
        lang.loadTable(dir.path(), c.languages);
        EXPECT_EQ(lang.language(), c.language);
        EXPECT_EQ(lang.tableString("Close"), c.close);
        EXPECT_EQ(log.size(), c.languages == QStringList{"it-IT"} ? 1 : 0);
        if (!log.isEmpty()) {
            EXPECT_TRUE(log[0].startsWith("Strings table left out: ")) << log[0].toStdString();
        }
    }
}

// The shipped German table reads and has no entry whose %1 went missing.
TEST(ShippedStrings, GermanTableReadsAndKeepsItsArguments) {
    QString error;
    QFile f(TEMBRIX_BINARY_DIR "/bin/de.lproj/Localizable.strings");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    auto table = StringsTable::parse(text, &error);
    ASSERT_TRUE(table.has_value()) << error.toStdString();
    // Each entry line is split at its first '='; the number of %1 in the key part must equal the
    // number in the rest of the line, the translation included.
    for (const QByteArray& line : text.split('\n')) {
        if (!line.startsWith('"'))
            continue;
        const QList<QByteArray> parts = line.split('=');
        EXPECT_EQ(parts.first().count("%1"), line.mid(parts.first().size()).count("%1"))
            << line.toStdString();
    }
}

// Every text the program looks up in its table (MacText("...") in its sources) has an entry in
// the shipped German table, so that no alert of the German program falls back to English.
TEST(ShippedStrings, GermanTableHasEveryTextTheProgramLooksUp) {
    QString error;
    auto german =
        StringsTable::load(TEMBRIX_BINARY_DIR "/bin/de.lproj/Localizable.strings", &error);
    ASSERT_TRUE(german.has_value()) << error.toStdString();
    // MacText( with one literal or adjacent literals, up to the closing parenthesis.
    const QRegularExpression call(
        QStringLiteral(R"re(MacText\(\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\))re"));
    const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    int found = 0;
    QDirIterator files(QStringLiteral(TEMBRIX_SOURCE_DIR "/mac"), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString source = QString::fromUtf8(f.readAll());
        for (auto calls = call.globalMatch(source); calls.hasNext();) {
            QString english;
            // Adjacent literals are joined as C++ joins them; afterwards only \" is unescaped, so
            // any other escape is compared as written.
            for (auto parts = literal.globalMatch(calls.next().captured(1)); parts.hasNext();)
                english += parts.next().captured(1);
            english.replace(QStringLiteral("\\\""), QStringLiteral("\""));
            ++found;
            EXPECT_TRUE(german->contains(english))
                << path.toStdString() << ": " << english.toStdString();
        }
    }
    // Requiring at least one match keeps the test from passing when the folder or the pattern
    // finds no calls at all.
    EXPECT_GT(found, 0);
}

}  // namespace
