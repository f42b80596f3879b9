#pragma once
// Folder paths as texts: the trailing slash of a folder name, and the bytes of a path the system
// calls take.

#include <QByteArray>
#include <QString>

namespace platform {

// The path ending in one '/', added when missing.
QString withTrailingSlash(const QString& path);

// The path without its trailing slashes; "/" stays "/".
QString withoutTrailingSlash(QString path);

// The path in the file system's encoding, for the system calls.
QByteArray nativePath(const QString& path);

}  // namespace platform
