// The INI reader of the language files: encodings, syntax and typed reads.
#include "recovery/engine/winifile.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (QChar c : text) {
        const char hi = static_cast<char>(c.unicode() >> 8);
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        out.append(bigEndian ? hi : lo);
        out.append(bigEndian ? lo : hi);
    }
    return out;
}

QByteArray cp1252(const QString& text) {
    QByteArray out;
    for (QChar c : text)
        out.append(c == QChar(0x20AC) ? '\x80' : static_cast<char>(c.unicode()));
    return out;
}

// One file with every rule of the syntax in it; the non-ASCII texts are in Windows-1252's range.
const QString kFile = QString::fromUtf8(
    "name=above any section\r\n"
    "  [ LanguageInfo ]  \r\n"
    "; a comment=1\r\n"
    "\r\n"
    "baseid=0x40\n"
    "MSLangID= 12   \r"
    "dname=Deutsch\r\n"
    "dname=second\r\n"
    "=starts with equals\r\n"
    "no equals here\r\n"
    "[content]\r\n"
    "s3 = Hello = World\r\n"
    "d3=Grüße für 5 €\r\n"
    "[LANGUAGEINFO]\r\n"
    "sname=in the second section\r\n");

struct Encoding {
    const char* name;
    QByteArray bytes;
};

class IniEncodings : public ::testing::TestWithParam<Encoding> {};

TEST_P(IniEncodings, EveryEncodingReadsTheSameSections) {
    QTemporaryDir dir;
    const QString path = dir.filePath("lang.lif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().bytes);
    f.close();

    const TWideMemIniFile ini(path);
    ASSERT_TRUE(ini.Loaded());
    EXPECT_EQ(ini.ReadSections(), QStringList({"LanguageInfo", "content", "LANGUAGEINFO"}));
    // Names and sections in any case; hex and trimmed decimal values.
    EXPECT_EQ(ini.ReadInteger("languageinfo", "BASEID", 0), 64);
    EXPECT_EQ(ini.ReadInteger("LanguageInfo", "mslangid", 0), 12);
    // Duplicates: the first line wins; lookups find the first section of a name.
    EXPECT_EQ(ini.ReadString("languageinfo", "dname", ""), "Deutsch");
    EXPECT_EQ(ini.ReadString("languageinfo", "sname", "none"), "none");
    // A value holds every "=" after the first.
    EXPECT_EQ(ini.ReadString("CONTENT", "s3", ""), "Hello = World");
    EXPECT_EQ(ini.ReadString("content", "d3", ""), QString::fromUtf8("Grüße für 5 €"));
    // Lines above the first section and comments are never seen; lines without a name are kept.
    EXPECT_EQ(ini.ReadString("", "name", "x"), "x");
    EXPECT_EQ(ini.ReadString("languageinfo", "; a comment", "x"), "x");
    EXPECT_EQ(ini.ReadSection("languageinfo"),
              QStringList({"baseid", "MSLangID", "dname", "dname"}));
    EXPECT_EQ(ini.ReadSectionValues("languageinfo").size(), 6);
}

INSTANTIATE_TEST_SUITE_P(Files, IniEncodings,
                         ::testing::Values(Encoding{"Utf16LittleEndian", utf16(kFile, false)},
                                           Encoding{"Utf16BigEndian", utf16(kFile, true)},
                                           Encoding{"Ansi1252", cp1252(kFile)},
                                           Encoding{"Utf8WithMark",
                                                    QByteArray("\xEF\xBB\xBF") + kFile.toUtf8()}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(IniValues, TypedReadsFallBackToTheDefault) {
    TWideMemIniFile ini("");
    ini.SetText(
        "[s]\nhex=0x7fffffff\nwrap=0xFFFFFFFF\nbad=0x\nneg=-5\nword=Arial\n"
        "yes=1\nno=0\nblob=00ff41zz\nempty=\n");
    struct Case {
        const char* name;
        std::int32_t expected;
    } cases[] = {{"hex", 0x7fffffff}, {"wrap", -1},  {"bad", 99},    {"neg", -5},
                 {"word", 99},        {"empty", 99}, {"missing", 99}};
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadInteger("s", c.name, 99), c.expected) << c.name;
    EXPECT_TRUE(ini.ReadBool("s", "yes", false));
    EXPECT_FALSE(ini.ReadBool("s", "no", true));
    EXPECT_TRUE(ini.ReadBool("s", "word", true));  // a text gives the default
    EXPECT_FALSE(ini.ReadBool("s", "word", false));

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(ini.ReadBinaryStream("s", "blob", buffer), 3);
    EXPECT_EQ(buffer.data(), QByteArray("\x00\xff\x41", 3));
}

TEST(IniValues, WrittenFileReadsBackAsUtf16) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.lif");
    {
        TWideMemIniFile ini(path);
        ini.WriteString("content", "s0", "Tschüß = bye");
        ini.WriteInteger("languageinfo", "baseid", 1031);
        ini.WriteString("Content", "S0", "replaced");
        ini.WriteBool("languageinfo", "enableHelp", false);
        ini.DeleteKey("languageinfo", "nothing");
        ASSERT_TRUE(ini.UpdateFile());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("\xFF\xFE["));
    const TWideMemIniFile back(path);
    EXPECT_EQ(back.ReadString("content", "s0", ""), "replaced");
    EXPECT_EQ(back.ReadSection("content"), QStringList({"S0"}));
    EXPECT_EQ(back.ReadInteger("languageinfo", "baseid", 0), 1031);
    EXPECT_FALSE(back.ReadBool("languageinfo", "enableHelp", true));
}

}  // namespace
