#pragma once
// The debug log: one English trace file, numbered lines, flushed line by line.

#include <QString>
#include <memory>

class TDebugBox;

// The one log object; null until the program creates it, so that lines logged before are dropped.
extern std::unique_ptr<TDebugBox> DebugOutput;

// Appends one numbered line when DebugOutput exists.
void DebugLog(const QString& text);
