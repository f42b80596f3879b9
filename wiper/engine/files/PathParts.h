#pragma once
// The parts of a path as the wiper names them: the folder that holds an entry, its name, and a
// name joined to a folder. Text only: nothing here asks the file system.

#include <QString>

// The folder holding the entry, without the final slash ("/" for an entry of the root, "." for a
// path without a folder).
inline QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The last part of the path.
inline QString nameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

inline QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}
