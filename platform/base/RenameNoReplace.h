#pragma once
// Renaming a file without ever replacing what already has the new name (a file, a folder or a
// link, even one that points nowhere) and without a copy: either the entry moves or nothing
// changes.

#include <QByteArray>
#include <QString>

namespace platform {

// Gives the entry at from the name to. False, with the system's reason in error, when to is
// taken or the system cannot rename (another file system, no rights); from is then untouched.
// No link is followed at either name.
bool renameNoReplace(const QString& from, const QString& to, QString* error = nullptr);
// The same for two names in the open folder (AT_FDCWD: the current one).
bool renameNoReplaceAt(int folder, const QByteArray& from, const QByteArray& to,
                       QString* error = nullptr);

}  // namespace platform
