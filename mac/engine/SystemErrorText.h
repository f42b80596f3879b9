#pragma once
// The system's description of an error number in the program's language: the C library's
// English words ("No space left on device"), whatever the locale of the process, looked up in
// the strings table; the English words when the table has none.
//
// Main thread only (the strings table).

#include <QString>

QString systemErrorText(int error);

// The C library's English words for the error number, for the log.
QString systemErrorWords(int error);
