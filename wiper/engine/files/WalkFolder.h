#pragma once
// A folder of a file wipe, held open: everything the wipe does in it (looking an entry up,
// opening, renaming or deleting it) goes through the folder's descriptor, after the entry's
// device and inode were compared with those it was checked with. A folder moved away or replaced
// by a link while the wipe runs therefore never leads the wipe anywhere else. Only the folder
// holding a chosen item is opened by its path; each folder below is opened from its parent by
// name, never through a link.
//
// Threads: one wipe's worker.

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/types.h>

#include "platform/base/FileIo.h"

// An entry as the kernel knows it.
struct EntryId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const EntryId&) const = default;
};

class WalkFolder {
public:
    // The folder at path (links on the way followed: the user chose it by this path); nothing,
    // with errno set, when it cannot be opened as a folder.
    static std::optional<WalkFolder> Open(const QString& path);

    WalkFolder(WalkFolder&&) = default;
    WalkFolder& operator=(WalkFolder&&) = default;

    // The folder of that name in this one, shown as path, when it is still the entry expected
    // (a link, or anything else put in its place, is not opened); nothing otherwise (errno set;
    // ESTALE when another entry took its place).
    std::optional<WalkFolder> OpenChild(const QByteArray& name, const QString& path,
                                        EntryId expected) const;
    // Opens the entry of that name (flags as for openat; O_NOFOLLOW is always added) when it is
    // the entry expected; -1 otherwise (errno set; ESTALE when another entry took its place).
    int OpenEntry(const QByteArray& name, int flags, EntryId expected) const;
    // True when the entry of that name is the one expected (the name itself, not followed).
    bool Holds(const QByteArray& name, EntryId expected) const;
    // Gives the expected entry the new name, never replacing one; false (errno set) otherwise.
    bool RenameEntry(const QByteArray& from, const QByteArray& to, EntryId expected) const;
    // Deletes the expected entry (a folder with removeFolder); false (errno set) otherwise.
    bool RemoveEntry(const QByteArray& name, EntryId expected, bool removeFolder) const;

    // True while the folder's path still leads to it: each folder on the way up is still the
    // entry of its name in its parent, and the first one is still at its path.
    bool AtItsPath() const;

    int fd() const { return m_fd.get(); }
    EntryId id() const { return m_id; }
    const QString& path() const { return m_path; }

private:
    WalkFolder(platform::FileHandle fd, EntryId id, QString path, QByteArray name,
               const WalkFolder* parent);

    platform::FileHandle m_fd;
    EntryId m_id;
    QString m_path;
    // Its name in the parent; the parent it was opened from (none: opened by its path).
    QByteArray m_name;
    const WalkFolder* m_parent = nullptr;
};

// The entry of that name in the open folder, itself (not followed); nothing when it is gone.
std::optional<EntryId> EntryIdAt(int folder, const QByteArray& name);
// The entry an open descriptor refers to.
std::optional<EntryId> EntryIdOf(int fd);
