#pragma once
// The item data of every folder-tree node: which folder the node stands for, how it is named in
// its parent, and the volume it lies on.
#include <QString>

#include <cstdint>
#include <utility>

struct ShellItemData {
    enum class Kind {
        Virtual,  // My Computer: lists the removable volumes, has no path
        Volume,   // the root folder of a mounted removable volume
        Folder,   // a folder on a volume
        Link,     // a symbolic link to a folder on a volume: shown, never listed or entered
    };

    ShellItemData() = default;
    // A node for a file-system folder; with an empty path, a virtual folder.
    explicit ShellItemData(QString folder)
        : path(std::move(folder)), kind(path.isEmpty() ? Kind::Virtual : Kind::Folder) {}

    // The folder the browser lists for the node: a volume's or folder's own; for a link the
    // folder that holds it (what it points at is never listed); empty for a virtual folder.
    QString path;
    Kind kind = Kind::Virtual;
    // The node's name in its parent: a folder's or link's own name, a volume's display name.
    QString name;
    // The folder that holds the node; empty for a volume and a virtual folder.
    QString parentPath;
    // A link's own full path (the link itself, not what it points at); empty for the others.
    QString linkPath;
    // The mount point and device number (st_dev) of the volume; a folder on another device
    // (something mounted inside the volume) is not part of it.
    QString volumeRoot;
    std::uint64_t volumeDevice = 0;
};
