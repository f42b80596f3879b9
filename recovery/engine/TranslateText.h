#pragma once
// Turns an English source text into the active language's text. Without an active language
// the trimmed source comes back unchanged.

#include <QString>

QString TranslateText(const QString& source);
