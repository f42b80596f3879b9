#pragma once
// What became of a file's name while the wipe worked on it: whether the entry is still at its
// name in the folder with no more links than it had, or another program gave it a further name,
// renamed it within the folder, moved it out of the folder, or deleted it (or put another entry
// in its place). Asked right before a file is emptied and right before it is deleted, so that
// nothing is emptied or deleted under a name the user did not choose.
//
// Threads: the wipe's worker.

#include <QByteArray>

#include <sys/types.h>

#include "wiper/engine/files/WalkFolder.h"

struct EntryFate {
    enum class Kind {
        AtItsName,  // where it was, with no further name
        NameAdded,  // still at its name, but with more links than it had
        Renamed,    // now under newName in the same folder
        MovedAway,  // no longer in the folder, but still somewhere (or, for a closed file, gone)
        Removed,    // the open file has no name left: deleted, or replaced under its name
    };
    Kind kind = Kind::AtItsName;
    QByteArray newName;
};

// The fate of the entry id that had links links when the wipe took it, last seen as name in the
// folder. fd: the file, open (its link count is read from it); -1 when it is closed.
EntryFate FateOf(const WalkFolder& folder, const QByteArray& name, EntryId id, nlink_t links,
                 int fd);
