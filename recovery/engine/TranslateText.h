#pragma once
// Turns an English source text into the active language's text: the text is trimmed, looked up
// in the active language (line breaks written as the two characters backslash and "n"), its
// line-break escapes resolved when found, and the product placeholders ("$productnameshort$",
// "$version$", ...) expanded. Without an active language the trimmed source comes back
// unchanged, escapes and placeholders included. A translated text is never used as a printf
// format: format it with FormatText.

#include <QString>

QString TranslateText(const QString& source);

// Marks an English source text that reaches TranslateText (or a translated control) later, from
// a table or a variable, so that the generator of the English language file finds it. Returns
// the text unchanged.
constexpr const char* SourceText(const char* text) {
    return text;
}
