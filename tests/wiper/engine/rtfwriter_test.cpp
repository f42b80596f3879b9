/*
 * Checks RTF output byte for byte: EscapeRtfText over a table of texts, then whole documents from
 * WriteRtf, including the empty one.
 */
#include <gtest/gtest.h>

#include "wiper/engine/report/RtfWriter.h"

namespace {

struct EscapeRow {
    QString text;
    QByteArray rtf;
};

TEST(RtfWriter, EscapesEveryCharacterAReaderCouldTakeForMarkupOrLose) {
    const EscapeRow rows[] = {
        {"C:/plain name-1.txt", "C:/plain name-1.txt"},
        {"C:\\docs\\a.txt", "C:\\\\docs\\\\a.txt"},
        {"{draft} }{", "\\{draft\\} \\}\\{"},
        {"\\par", "\\\\par"},
        {"a\tb", "a\\tab b"},
        {QString::fromUtf8("r\xc3\xa9sum\xc3\xa9"), "r\\u233\\'3fsum\\u233\\'3f"},
        {QString::fromUtf8("\xe6\x97\xa5"), "\\u26085\\'3f"},
        // Above 0x7FFF the code unit is written as a negative 16-bit number.
        {QString(QChar(0xFFFD)), "\\u-3\\'3f"},
        // Outside the basic plane: both halves of the surrogate pair.
        {QString::fromUtf8("\xf0\x9f\x93\xb7"), "\\u-10179\\'3f\\u-8969\\'3f"},
        // Control characters and DEL are never written raw.
        {QString("a") + QChar(0x01) + QChar(0x7F) + "\n", "a\\u1\\'3f\\u127\\'3f\\u10\\'3f"},
        {"", ""},
    };
    for (const EscapeRow& row : rows)
        EXPECT_EQ(EscapeRtfText(row.text), row.rtf) << row.text.toStdString();
}

TEST(RtfWriter, WritesTablesOnceAndEveryRunInItsFormat) {
    const RtfColor red{255, 0, 0};
    const RtfColor green{0, 128, 0};
    // Fonts and colours are numbered by first use: Arial f0, Courier New f1; the colour table
    // opens with an empty entry, so red is cf1 and green cf2.
    const std::vector<RtfParagraph> paragraphs = {
        {{"Title ", "Arial", 25, true, true, red}},
        {},
        {{"* C:\\{x}", "Arial", 18, false, false, green},
         {" end", "Courier New", 18, false, false, green}},
    };
    // The empty paragraph gives a bare \par; the last paragraph ends without one.
    EXPECT_EQ(WriteRtf(paragraphs),
              QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
                         "{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\fnil Courier New;}}\n"
                         "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\n"
                         "\\pard\\ql\n"
                         "{\\f0\\fs25\\b\\ul\\cf1 Title }\\par\n"
                         "\\par\n"
                         "{\\f0\\fs18\\cf2 * C:\\\\\\{x\\}}{\\f1\\fs18\\cf2  end}\n"
                         "}\n"));
    // With no paragraphs the font table is still written, empty.
    EXPECT_EQ(WriteRtf({}), QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl}\n"
                                       "{\\colortbl;}\n\\pard\\ql\n\n}\n"));
}

}  // namespace
