#pragma once
// The folders of one folder of a removable volume, as the folder tree shows them: subfolders,
// hidden ones included, and symbolic links that point at folders (marked as links). Files are
// left out, and so is anything on another device (a file system mounted inside the volume).
// Links are never followed into: the folder itself is opened without following a link, and
// entries are examined without following theirs (a link's target is only classified).
// Any thread.
#include <QString>

#include <cstdint>
#include <vector>

struct ShellFolderChild {
    QString name;
    bool link = false;
    bool hasSubfolders = false;  // a folder holding at least one folder or folder link
};

struct ShellFolderListing {
    bool ok = false;                         // the folder could be opened and read to its end
    std::vector<ShellFolderChild> children;  // in the order the file system gives them
};

// The folders of path, which must be a folder (not a link) on the device volumeDevice.
ShellFolderListing readShellFolder(const QString& path, std::uint64_t volumeDevice);

// The device number (st_dev) of a folder, not following a link at its end; 0 when it is not a
// folder or cannot be examined.
std::uint64_t folderDevice(const QString& path);
