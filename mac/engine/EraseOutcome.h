#pragma once
// How an erase ended, in the words of the erase window's status line (the program's language):
// every sector written with zeros and flushed, sectors that could not be written, zeros that
// could not be confirmed on the medium, or an erase stopped by Cancel part of the way.

#include <QString>

namespace mac {

class EraseRun;

// name: the medium as the window names it; flushed: whether what was written reached the
// medium. A run that is not done was cancelled.
QString eraseOutcomeText(const QString& name, const EraseRun& run, bool flushed);

}  // namespace mac
