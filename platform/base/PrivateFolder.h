#pragma once
// A folder of this user's own that only the user can enter (work folders, logs, probe files):
// made owner-only when missing, and refused when it is a symbolic link, not a folder, or another
// user's. Any thread.

#include <QString>

namespace platform {

enum class PrivateFolderFault {
    None,
    NotAbsolute,
    NoParent,  // its parent folder cannot be created
    SymbolicLink,
    NotAFolder,
    OtherOwner,
    System,  // the system refused; systemError tells why
};

struct PrivateFolderResult {
    PrivateFolderFault fault = PrivateFolderFault::None;
    int systemError = 0;
    bool ok() const { return fault == PrivateFolderFault::None; }
    // The cause in English, for programs without a translation of their own.
    QString describe() const;
};

// Creates path (its missing parents too) and checks it as above; a folder of this user with
// looser rights is made owner-only.
PrivateFolderResult CreatePrivateFolder(const QString& path);

}  // namespace platform
