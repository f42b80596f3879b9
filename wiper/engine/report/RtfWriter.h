#pragma once
// A small writer of rich-text (RTF) files: left-aligned paragraphs of runs, each run in one
// font, size, colour and style. Every character of a run is written so that any RTF reader
// gives it back as it was: backslashes and braces are escaped, a tab becomes \tab, and every
// character outside printable ASCII is written as its UTF-16 code unit (\uN with "?" for readers
// that know no Unicode), so names from a medium (accents, other scripts, control characters)
// survive whatever they hold. Any thread may use it.

#include <QByteArray>
#include <QString>
#include <vector>

struct RtfColor {
    int red = 0, green = 0, blue = 0;
    bool operator==(const RtfColor&) const = default;
};

struct RtfRun {
    QString text;
    QString font = QStringLiteral("Arial");
    int halfPoints = 24;  // the size in half points: 25 is 12.5 points
    bool bold = false;
    bool underline = false;
    RtfColor color;
};

using RtfParagraph = std::vector<RtfRun>;

// A run's text as RTF.
QByteArray EscapeRtfText(const QString& text);

// The whole file: header with the font and colour tables, then the paragraphs in order.
QByteArray WriteRtf(const std::vector<RtfParagraph>& paragraphs);
