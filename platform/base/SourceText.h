#pragma once
// Marks an English source text that a program translates later, from a table, a variable or
// through a translation function handed in, so that the generator of the English language file
// finds it. Returns the text unchanged.

constexpr const char* SourceText(const char* text) {
    return text;
}
