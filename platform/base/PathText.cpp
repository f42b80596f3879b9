/*
 * Small conversions for path text: adding or stripping trailing slashes, and encoding a path to
 * local 8-bit bytes with QFile.
 */
#include "platform/base/PathText.h"

#include <QFile>

namespace platform {

QString withTrailingSlash(const QString& path) {
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

QString withoutTrailingSlash(QString path) {
    // A single "/" is never removed, so the root stays a valid path, and "a//" becomes "a".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

}  // namespace platform
