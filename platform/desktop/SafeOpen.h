#pragma once
// Whether handing a file to the desktop's default application could run it as a program.

#include <QString>

// True when the file, by its content or by its name, is a program, a library, a script, a
// desktop entry, an installer or a package, or when it may be executed: the desktop's default
// application for such a file may run it. A carved file is outside input and is never run.
bool MightRunAsProgram(const QString& path);
