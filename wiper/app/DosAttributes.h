#pragma once
// The hidden and system marks of an entry. A name starting with a point is hidden; a device
// node, pipe or socket counts as a system entry (no file a wipe may open). Where the volume keeps
// the DOS attributes of its entries they add theirs: FAT mounted by the kernel (its attribute
// ioctl) and NTFS (the "system.ntfs_attrib" attribute of ntfs-3g and the kernel's ntfs3).
// Links are never followed: a link's own marks are its name's.

#include <sys/types.h>
#include <QByteArray>

struct EntryMarks {
    bool hidden = false;
    bool system = false;
};

// The marks of the entry name of the open folder folderFd (AT_FDCWD for a path), whose full
// path is fullPath and whose lstat mode is mode; fatVolume when the folder lies on a FAT volume
// of the kernel.
EntryMarks ReadEntryMarks(int folderFd, const char* name, const QByteArray& fullPath, mode_t mode,
                          bool fatVolume);

// The same for a full path, reading the folder it lies in.
EntryMarks ReadEntryMarks(const QByteArray& fullPath, mode_t mode);

// Whether the open folder lies on a FAT volume of the kernel.
bool IsKernelFatFolder(int folderFd);
