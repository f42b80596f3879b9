#pragma once
// The short (8.3) path of a file or folder of a FAT volume, found by reading its directories
// from the volume: each name of the path is looked up by its long name, else by its short
// name (case ignored). Directories read once are kept for the next lookup.
//
// Threads: as FatVolume.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

#include "wiper/engine/fat/FatDirectory.h"

class FatShortPaths {
public:
    // The volume must be prepared (FAT loaded); it is borrowed.
    explicit FatShortPaths(FatVolume& volume) : m_volume(volume) {}

    // The short path ("\DCIM\100ABCDE\IMG_0001.JPG"; "\" for no names) of the names below the
    // root; false when a name is not found, a name on the way is no folder, or a directory
    // cannot be read.
    bool Resolve(const QStringList& names, QByteArray& shortPath);
    // The same, with the entry of the last name (nullopt as for false).
    std::optional<FatDirEntry> Find(const QStringList& names, QByteArray& shortPath);

    // The short paths of every file and folder in the tree of the folder at names (the root
    // for none), the folder itself left out; false when the folder cannot be found or a
    // directory of the tree cannot be read.
    bool TreeBelow(const QStringList& names, QList<QByteArray>& shortPaths);

    // The names of path below mountPoint ("/media/c/DCIM/a.jpg" -> DCIM, a.jpg); false when
    // path does not lie on it or names "." or "..".
    static bool NamesBelow(const QString& mountPoint, const QString& path, QStringList& names);

private:
    const std::vector<FatDirEntry>* entriesOf(const FatDirRef& dir);

    FatVolume& m_volume;
    QHash<QByteArray, std::vector<FatDirEntry>> m_listed;
};
