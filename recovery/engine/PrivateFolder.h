#pragma once
// A folder of this user's own for the recovery program (the work folders' base, the log's
// folder), as platform/base/PrivateFolder.h makes it, with the cause in the program's language.

#include <QString>

// Creates path (its missing parents too) and checks it as above; a folder of this user with
// looser rights is made owner-only. False with the cause in error when it cannot be used.
bool MakePrivateFolder(const QString& path, QString* error = nullptr);
