/*
 * Turns paragraphs of styled runs into one RTF document. WriteRtf builds the body first, so that
 * indexIn collects each distinct font and colour in order of first use. It then writes the header
 * with both tables and puts the body after it. EscapeRtfText handles run texts and font names
 * alike.
 */
#include "wiper/engine/report/RtfWriter.h"

#include <QStringList>
#include <algorithm>

namespace {

// The position of value in table, appended when it is not there yet.
template <typename T>
qsizetype indexIn(std::vector<T>& table, const T& value) {
    // Linear search in which equal values share one index: the fonts Arial, Courier and Arial give
    // 0, 1 and 0.
    const auto found = std::find(table.begin(), table.end(), value);
    if (found != table.end())
        return found - table.begin();
    table.push_back(value);
    return static_cast<qsizetype>(table.size()) - 1;
}

}  // namespace

QByteArray EscapeRtfText(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        switch (unit) {
            case u'\\':
                out += "\\\\";
                break;
            case u'{':
                out += "\\{";
                break;
            case u'}':
                out += "\\}";
                break;
            case u'\t':
                out += "\\tab ";
                break;
            default:
                if (unit >= 0x20 && unit < 0x7F) {
                    out += static_cast<char>(unit);
                } else {
                    // RTF numbers are signed 16-bit; the fallback "?" is written as a hex
                    // escape, which readers skip as one character without taking it for text.
                    const int value = unit < 0x8000 ? unit : unit - 0x10000;
                    out += "\\u" + QByteArray::number(value) + "\\'3f";
                }
        }
    }
    return out;
}

QByteArray WriteRtf(const std::vector<RtfParagraph>& paragraphs) {
    std::vector<QString> fonts;
    std::vector<RtfColor> colors;
    QByteArray body;
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        // \par goes between paragraphs only, with none after the last.
        if (p > 0)
            body += "\\par\n";
        for (const RtfRun& run : paragraphs[p]) {
            body += "{\\f" + QByteArray::number(indexIn(fonts, run.font)) + "\\fs" +
                    QByteArray::number(run.halfPoints);
            if (run.bold)
                body += "\\b";
            if (run.underline)
                body += "\\ul";
            // Colour 0 of the table is the reader's default; ours start at 1.
            body += "\\cf" + QByteArray::number(indexIn(colors, run.color) + 1) + " ";
            body += EscapeRtfText(run.text) + "}";
        }
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    for (std::size_t f = 0; f < fonts.size(); ++f)
        out += "{\\f" + QByteArray::number(static_cast<qsizetype>(f)) + "\\fnil " +
               EscapeRtfText(fonts[f]) + ";}";
    // The lone ";" is colour 0, the empty entry that the +1 above skips.
    out += "}\n{\\colortbl;";
    for (const RtfColor& color : colors)
        out += "\\red" + QByteArray::number(color.red) + "\\green" +
               QByteArray::number(color.green) + "\\blue" + QByteArray::number(color.blue) + ";";
    out += "}\n\\pard\\ql\n" + body + "\n}\n";
    return out;
}
