// Translation of source texts and fonts by the active language.
#include "recovery/engine/Translation.h"
#include "recovery/engine/TranslateText.h"

#include "platform/desktop/Prompt.h"
#include "support/ModalPrompts.h"

#include "support/LangTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Fixture with one German language file in a temporary folder and the language list loaded from
// it; no language is active until a test switches, and translation-error prompts go to the
// recorder instead of a window.
class ActiveLanguage : public ::testing::Test {
protected:
    void SetUp() override {
        // Font replacements are numbered 0, 1 and 3 with 2 left out, "Read error" appears twice so
        // the first entry can be checked to win, and sources hold escaped line breaks as the file
        // stores them.
        writeLanguageFile(dir.filePath("german.lif"),
                          "baseid=1031\r\ndname=Deutsch\r\nCharset=EASTEUROPE_CHARSET\r\n"
                          "DefaultFont=DejaVu Serif\r\n"
                          "ReplaceFontFrom0=Tahoma\r\nReplaceFontTo0=Arial\r\n"
                          "ReplaceFontTo0Enlargement=2\r\n"
                          "ReplaceFontFrom1=Arial\r\nReplaceFontTo1RemoveBold=1\r\n"
                          "ReplaceFontTo1Enlargement=-1\r\n"
                          "ReplaceFontFrom3=Courier\r\nReplaceFontTo3=Mono\r\n",
                          {{"Read error", "Lesefehler"},
                           {"Scan completed.\\nFiles found: %d", "Fertig.\\r\\nGefunden: %d"},
                           {"Recover\\n&Photos", "&Fotos\\rretten"},
                           {"$productnameshort$ web site", "Webseite von $productnameshort$:"},
                           {"Read error", "second entry loses"},
                           {"Version $version$$website$", "Fassung $version$$website$"}});
        // The expected "Fassung 3.3 ..." text has a space between these two values although the
        // pattern has none, so the expansion supplies it.
        translation.Product.version = "3.3";
        translation.Product.website = "https://example.test/";
        ASSERT_TRUE(translation.LoadLanguageList(dir.path()));
    }

    QString t(const QString& source) { return translation.Translate(source); }

    QTemporaryDir dir;
    TTranslationBase translation;
    std::vector<QString> reports;
    // Each prompt must be the translation-error box with no owner; its text is kept for counting,
    // and answering Ok lets the run go on unattended.
    testsupport::ScopedModalPrompts recordPrompts{[this](const platform::PromptRequest& r) {
        EXPECT_EQ(r.caption, "Translation ERROR!");
        EXPECT_FALSE(r.hasOwner);
        reports.push_back(r.text);
        return platform::PromptResult::Ok;
    }};
};

// MapFont still sets the charset with no language active: 0 comes back, not the 7 passed in.
TEST_F(ActiveLanguage, NothingButTrimmingBeforeALanguageIsActive) {
    EXPECT_EQ(t("  $productnameshort$ web site\r\n"), "$productnameshort$ web site");
    EXPECT_EQ(t("Scan completed.\\nFiles found: %d"), "Scan completed.\\nFiles found: %d");
    EXPECT_EQ(translation.MapFont({"Tahoma", 8, true, 7}).name, "Tahoma");
    EXPECT_EQ(translation.MapFont({"Tahoma", 8, true, 7}).charset, 0);
}

// Only the last case is missing from the file, so with TestMode on exactly one report is expected.
TEST_F(ActiveLanguage, FoundAndMissingTexts) {
    translation.TestMode = true;
    ASSERT_TRUE(translation.SwitchToLanguage(1031));
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        // Trimmed, first entry of a duplicate wins.
        {" \t Read error \r\n", "Lesefehler"},
        // An escaped source is found as it stands; a "\r\n" pair is one line break.
        {"Scan completed.\\nFiles found: %d", "Fertig.\nGefunden: %d"},
        // Real line breaks of every kind are found under the escaped key.
        {"Recover\r\n&Photos", "&Fotos\nretten"},
        {"Recover\n&Photos", "&Fotos\nretten"},
        {"Recover\r&Photos", "&Fotos\nretten"},
        // Placeholders expand in found and in missing texts; missing ones keep their escapes.
        {"$productnameshort$ web site", "Webseite von Tembrix:"},
        {"Version $version$$website$", "Fassung 3.3 https://example.test/"},
        {"Not in the file\\n$companyname$ $companytype$ $productnamelong$",
         "Not in the file\\nArdmoor Corporation Tembrix"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(t(QString::fromUtf8(c.source)), QString::fromUtf8(c.expected)) << c.source;
    // The report quotes the source untouched, escapes and placeholders included, unlike the
    // returned text.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "translation string not found (check lif-file): Not in the "
              "file\\n$companyname$ $companytype$ $productnamelong$");
    EXPECT_EQ(t(""), "");
    EXPECT_EQ(reports.size(), 1u);
}

// TranslateText goes through the program-wide pointer, not this object; clearing it at the end
// keeps the pointer from outliving the fixture's object.
TEST_F(ActiveLanguage, TranslateTextUsesTheTranslationInForce) {
    ASSERT_TRUE(translation.SwitchToLanguage(1031));
    EXPECT_EQ(TranslateText(" Read error "), "Read error");  // none in force yet
    SetTranslationInForce(&translation);
    EXPECT_EQ(TranslateText(" Read error "), "Lesefehler");
    SetTranslationInForce(nullptr);
}

// Failed switches, to an unlisted id or to an index past the single entry, do not use up the
// switch; once index 0 succeeds, even the same id 1031 is refused.
TEST_F(ActiveLanguage, OnlyOneSwitchPerRun) {
    EXPECT_FALSE(translation.SwitchToLanguage(1036));
    EXPECT_FALSE(translation.SwitchToLanguageIndex(1));
    EXPECT_TRUE(translation.SwitchToLanguageIndex(0));
    EXPECT_EQ(translation.ActiveBaseId(), 1031);
    EXPECT_FALSE(translation.SwitchToLanguage(1031));
    EXPECT_EQ(translation.ActiveBaseId(), 1031);
}

// With a count of 3, entries 0 to 2 are looked at and entry 3 never applies. Tahoma 8 bold matches
// entry 0 and becomes Arial 10; entry 1 then matches Arial, has no target name so takes the
// default font, goes down 1 to 9 and drops bold; 238 comes from the language charset.
TEST_F(ActiveLanguage, FontsFollowTheLanguage) {
    ASSERT_TRUE(translation.SwitchToLanguage(1031));
    EXPECT_EQ(translation.ActiveInfo().replacementCount, 3);
    struct Case {
        TFontSpec in;
        TFontSpec out;
    } cases[] = {
        // Tahoma becomes Arial (+2), and entry 1 sees that name: default font, -1, not bold.
        {{"Tahoma", 8, true, 0}, {"DejaVu Serif", 9, false, 238}},
        {{"Arial", 10, false, 0}, {"DejaVu Serif", 9, false, 238}},
        // Case-sensitive names; entry 3 lies beyond the count because entry 2 is empty.
        {{"arial", 10, true, 0}, {"arial", 10, true, 238}},
        {{"Courier", 10, true, 0}, {"Courier", 10, true, 238}},
    };
    for (const Case& c : cases) {
        const TFontSpec got = translation.MapFont(c.in);
        EXPECT_EQ(got.name, c.out.name) << c.in.name.toStdString();
        EXPECT_EQ(got.size, c.out.size) << c.in.name.toStdString();
        EXPECT_EQ(got.bold, c.out.bold) << c.in.name.toStdString();
        EXPECT_EQ(got.charset, c.out.charset) << c.in.name.toStdString();
    }
}

TEST(LanguageList, FilesWithoutDisplayNameOrReadableTextAreNotListed) {
    QTemporaryDir dir;
    writeLanguageFile(dir.filePath("a.lif"), "baseid=7\r\ndname=Dansk\r\nCharset=nonsense", {});
    writeLanguageFile(dir.filePath("b.LIF"), "baseid=8\r\nsname=NoDisplay", {});
    writeLanguageFile(dir.filePath("c.txt"), "baseid=9\r\ndname=Other", {});
    writeLanguageFile(dir.filePath("zero.lif"), "baseid=0\r\ndname=Zero", {{"Yes", "Ja"}});
    QDir(dir.path()).mkdir("dir.lif");

    TTranslationBase translation;
    ASSERT_TRUE(translation.LoadLanguageList(dir.path()));
    ASSERT_EQ(translation.LanguageCount(), 2);
    TLanguageInfo info;
    ASSERT_TRUE(translation.GetLanguageInfo(0, info));
    EXPECT_EQ(info.displayName, "Dansk");
    EXPECT_EQ(info.charset, 1);
    EXPECT_EQ(info.defaultFont, "Times New Roman");
    EXPECT_FALSE(translation.GetLanguageInfo(2, info));
    EXPECT_EQ(translation.IndexOfBaseId(0), 1);

    // A base id of 0 can be switched to but counts as no language.
    EXPECT_TRUE(translation.SwitchToLanguage(0));
    EXPECT_EQ(translation.Translate("Yes"), "Yes");
    EXPECT_TRUE(translation.SwitchToLanguage(7));

    TTranslationBase empty;
    EXPECT_FALSE(empty.LoadLanguageList(dir.filePath("missing")));
    EXPECT_EQ(empty.LanguageCount(), 0);
}

// Files beside the program are outside input: only regular files of a sane size are read (a
// FIFO or a link to a device neither stalls nor floods the start), and a display name that
// would reach out of the help folder is no language.
TEST(LanguageList, OnlyRegularFilesOfASaneSizeWithPlainNamesAreListed) {
    // Only good.lif may be listed; getting past loading at all shows the FIFO was never opened for
    // a blocking read.
    QTemporaryDir dir;
    writeLanguageFile(dir.filePath("good.lif"), "baseid=7\r\ndname=Dansk", {});
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.lif")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero.lif")));
    writeLanguageFile(dir.filePath("huge.lif"), "baseid=10\r\ndname=Huge", {});
    QFile huge(dir.filePath("huge.lif"));
    // Resize pads with zero bytes, so only the size keeps this file out.
    ASSERT_TRUE(huge.resize(static_cast<qint64>(TWideMemIniFile::kMaxIniFileBytes) + 1));
    // Parent references, a bare dot, a backslash and a drive-style colon, written under base ids
    // 21 to 26.
    const char* const badNames[] = {"../../../etc", "Deutsch/..", "..", ".", "a\\b", "C:x"};
    int n = 0;
    for (const char* name : badNames) {
        ++n;
        writeLanguageFile(dir.filePath(QString("bad%1.lif").arg(n)),
                          QString("baseid=%1\r\ndname=%2").arg(20 + n).arg(name), {});
    }

    TTranslationBase translation;
    ASSERT_TRUE(translation.LoadLanguageList(dir.path()));
    ASSERT_EQ(translation.LanguageCount(), 1);
    TLanguageInfo info;
    ASSERT_TRUE(translation.GetLanguageInfo(0, info));
    EXPECT_EQ(info.displayName, "Dansk");
}

// The string count of a file is data: whatever it says, only the entries the file holds are
// read, and a start-up never waits on it.
TEST(LanguageStrings, TheStringCountIsBoundedByTheFile) {
    // The count is of entries numbered from 0, so "2" reads One and Two but not Three, and "0" or
    // "-5" read nothing; huge counts in decimal or hex still find all three because only the
    // entries the file holds are read.
    struct Case {
        const char* count;
        bool lastFound;  // the entry numbered 2 (the last one) is translated
        bool firstFound;
    } cases[] = {{"3", true, true},
                 {"2", false, true},
                 {"0", false, false},
                 {"-5", false, false},
                 {"2147483647", true, true},
                 {"0x7fffffff", true, true},
                 {"99999999999", false, false}};  // does not convert: 0
    // A new folder and object per case, since one object switches only once.
    for (const Case& c : cases) {
        QTemporaryDir dir;
        writeLanguageFile(dir.filePath("x.lif"),
                          QString("baseid=5\r\ndname=X\r\nappendstringid=") + c.count,
                          {{"One", "Eins"}, {"Two", "Zwei"}, {"Three", "Drei"}});
        TTranslationBase translation;
        ASSERT_TRUE(translation.LoadLanguageList(dir.path()));
        ASSERT_TRUE(translation.SwitchToLanguage(5));
        EXPECT_EQ(translation.Translate("One") == "Eins", c.firstFound) << c.count;
        EXPECT_EQ(translation.Translate("Three") == "Drei", c.lastFound) << c.count;
    }
}

// Plain newlines and explicit sections. s11 and s2 share the source Same and entry 2 wins though
// written later; S05 is not taken as entry 5; s7 has an empty source; s3 has no d3, so its
// translation is empty.
TEST(LanguageStrings, EntriesAreReadInNumberOrderWhateverTheirPlaceInTheFile) {
    QTemporaryDir dir;
    QFile f(dir.filePath("x.lif"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "[languageinfo]\nbaseid=5\ndname=X\nappendstringid=12\n[content]\n"
        "s11=Same\nd11=eleven\ns2=Same\nd2=two\nS05=Odd\nd05=never\ns7=\nd7=empty\n"
        "s3=Only source\n");
    f.close();
    TTranslationBase translation;
    ASSERT_TRUE(translation.LoadLanguageList(dir.path()));
    ASSERT_TRUE(translation.SwitchToLanguage(5));
    EXPECT_EQ(translation.Translate("Same"), "two");
    EXPECT_EQ(translation.Translate("Odd"), "Odd");
    EXPECT_EQ(translation.Translate("Only source"), "");  // found, with an empty translation
}

// Names match exactly, case included: lowercase and empty names are unmatched and give 1.
TEST(Charsets, NamesMapExactly) {
    EXPECT_EQ(CharsetFromName("ANSI_CHARSET"), 0);
    EXPECT_EQ(CharsetFromName("MAC_CHARSET"), 77);
    EXPECT_EQ(CharsetFromName("OEM_CHARSET"), 255);
    EXPECT_EQ(CharsetFromName("russian_charset"), 1);
    EXPECT_EQ(CharsetFromName(""), 1);
}

}  // namespace
