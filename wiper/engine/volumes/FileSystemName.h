#pragma once
// The name of the file system that holds a path, in the words the engine compares: "NTFS",
// "FAT" (any FAT; its size is decided by the FAT scrubber), or the kernel's own name for any
// other. A FUSE mount is named by the file system found on its source (ntfs-3g, fuseblk), or by
// its driver when the source is no file (fusefat).
// Any thread; only reads.

#include <QString>

// Empty when the path's mount cannot be found.
QString GetFileSystemName(const QString& path);

// The mount point of the volume that holds the path; empty when it cannot be found.
QString MountPointOf(const QString& path);

// The name for a kernel file-system name ("vfat", "fuseblk") and the type found on the mount's
// source ("ntfs"; empty when none was probed).
QString FileSystemNameOf(const QString& kernelType, const QString& probedType);
