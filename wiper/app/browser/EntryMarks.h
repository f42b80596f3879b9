#pragma once
// The hidden and system marks of an entry as the browser view uses them: the volume's own
// attributes where it keeps them (ReadFileAttributes), a name starting with a point as hidden,
// and a device node, pipe or socket as a system entry (no file a wipe may open). Links are never
// followed.

#include <sys/types.h>
#include <QByteArray>

struct EntryMarks {
    bool hidden = false;
    bool system = false;
};

// The marks of the entry at fullPath whose lstat mode is mode.
EntryMarks ReadEntryMarks(const QByteArray& fullPath, mode_t mode);
