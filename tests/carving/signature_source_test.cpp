/*
 * Tests the parser of the signature source text. Each line that is neither blank nor a "#" comment
 * is a record of five bar-separated fields: extension, offset=pattern parts, size rule, default
 * size and description. parseSignatureSource returns each record with its source line, or errors
 * prefixed with the source name and line number.
 */
#include "carving/SignatureSource.h"

#include <gtest/gtest.h>

TEST(SignatureSource, ReadsRecords) {
    const sigdb::SourceResult r = sigdb::parseSignatureSource(
        "# comment\n"
        "\n"
        "BMP | 0=\"BM\" 6=00000000 | u32@2 | 0 | Windows bitmap, | with bar\n",
        "src");
    // The description is everything after the fourth bar, so a bar inside it is an error...
    EXPECT_FALSE(r.ok());

    // "u32@28*2+22" gives width 4, offset 28, multiplier 2 and addend 22. "u16@0x20*-1-8" gives
    // width 2, offset 32 from hex, multiplier -1 and addend -8. A CRLF line end is accepted, and a
    // quoted bar does not split the description.
    const sigdb::SourceResult ok = sigdb::parseSignatureSource(
        "WMF | 0=D7CDC69A | u32@28*2+22 | 100 | Metafile\r\n"
        "RTF | 0=\"{\\\\rtf1\" 0x10=\"a b\"0A | u16@0x20*-1-8 | 0 | \"quoted | bar\"\n",
        "src");
    ASSERT_TRUE(ok.ok()) << ok.errors.front();
    ASSERT_EQ(ok.records.size(), 2u);
    const sigdb::RecordSpec& wmf = ok.records[0].spec;
    EXPECT_EQ(wmf.extension, "WMF");
    EXPECT_EQ(wmf.parts[0].pattern, (std::vector<std::uint8_t>{0xD7, 0xCD, 0xC6, 0x9A}));
    EXPECT_EQ(wmf.sizeWidth, 4);
    EXPECT_EQ(wmf.sizeOffset, 28);
    EXPECT_EQ(wmf.sizeMultiplier, 2);
    EXPECT_EQ(wmf.sizeAddend, 22);
    EXPECT_EQ(wmf.defaultSize, 100);
    EXPECT_EQ(wmf.description, "Metafile");
    const sigdb::RecordSpec& rtf = ok.records[1].spec;
    EXPECT_EQ(ok.records[1].line, 2);
    EXPECT_EQ(rtf.parts[0].pattern, (std::vector<std::uint8_t>{'{', '\\', 'r', 't', 'f', '1'}));
    EXPECT_EQ(rtf.parts[1].offset, 16);
    EXPECT_EQ(rtf.parts[1].pattern, (std::vector<std::uint8_t>{'a', ' ', 'b', 0x0A}));
    EXPECT_EQ(rtf.sizeWidth, 2);
    EXPECT_EQ(rtf.sizeOffset, 32);
    EXPECT_EQ(rtf.sizeMultiplier, -1);
    EXPECT_EQ(rtf.sizeAddend, -8);
}

TEST(SignatureSource, RefusesRecordsThatCouldNeverMatchNamingTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"ABC |  | - | 0 | no part", "no part"},
        {"ABC | -2=41 | - | 0 | negative", "negative offset"},
        {"ABC | 0= | - | 0 | empty", "empty pattern"},
        {"ABC | 0=\"\" | - | 0 | empty text", "empty pattern"},
        {"ABC | 0=4 | - | 0 | odd hex", "not hex"},
        {"ABC | 0=\"open | - | 0 | quote", "expected 5 fields"},
        {"ABC | 0=41 1=42 2=43 3=44 | - | 0 | four", "more than three"},
        {"A.B | 0=41 | - | 0 | point", "letters and digits"},
        {"../x | 0=41 | - | 0 | path", "letters and digits"},
        {"ABC | 0=41 | u24@0 | 0 | width", "size rule"},
        {"ABC | 0=41 | u32@-4 | 0 | offset", "size rule"},
        {"ABC | 0=41 | - | -1 | default", "default size"},
        {"ABC | 2147483647=4142 | - | 0 | far", "32-bit"},
        {"ABC | 0=41 | - | 0", "expected 5 fields"},
    };
    // Each case breaks one field and must give exactly one error that names the source and the
    // line.
    for (const auto& [line, message] : cases) {
        const sigdb::SourceResult r =
            sigdb::parseSignatureSource(std::string("# header\n") + line + "\n", "sigs.txt");
        ASSERT_EQ(r.errors.size(), 1u) << line;
        EXPECT_EQ(r.errors[0].rfind("sigs.txt:2: ", 0), 0u) << r.errors[0];
        EXPECT_NE(r.errors[0].find(message), std::string::npos) << r.errors[0];
    }
}

TEST(SignatureSource, RefusesRecordsThatCompareEqual) {
    const sigdb::SourceResult r = sigdb::parseSignatureSource(
        "AAA | 0=4142 | - | 0 | one\n"
        "BBB | 0=41 | - | 0 | other\n"
        "CCC | 0=41 1=42 | u8@3 | 5 | same bytes as line 1\n",
        "s");
    ASSERT_EQ(r.errors.size(), 1u);
    // CCC's parts 0=41 and 1=42 give the same bytes as AAA's 0=4142, so CCC is refused though its
    // size rule and default differ.
    EXPECT_EQ(r.errors[0], "s:3: record compares equal to the record of line 1");
}
