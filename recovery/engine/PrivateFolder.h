#pragma once
// A folder of this user's own that only the user can enter (the work folders' base, the log's
// folder): made owner-only when missing, and refused when it is a symbolic link, not a folder,
// or another user's.

#include <QString>

// Creates path (its missing parents too) and checks it as above; a folder of this user with
// looser rights is made owner-only. False with the cause in error when it cannot be used.
bool MakePrivateFolder(const QString& path, QString* error = nullptr);
