#pragma once
// Turns an English source text into the active language's text: the text is trimmed, looked up
// in the active language (line breaks written as the two characters backslash and "n"), its
// line-break escapes resolved when found, and the product placeholders ("$productnameshort$",
// "$version$", ...) expanded. Without an active language the trimmed source comes back
// unchanged, escapes and placeholders included. A translated text is never used as a printf
// format: format it with FormatText.
//
// Threads: GUI thread only (it reads the translation in force, Translation.h).

#include "platform/base/SourceText.h"

#include <QString>

QString TranslateText(const QString& source);
