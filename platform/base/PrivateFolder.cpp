/*
 * Creates one owner-only folder, or checks an existing one, and reports the result as a fault kind
 * with an errno value. CreatePrivateFolder makes missing parents with Qt, then creates the last
 * folder with mkdir and inspects it with lstat, so the checks see the entry itself, not what a
 * link points to. describe turns the result into English.
 */
#include "platform/base/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString PrivateFolderResult::describe() const {
    switch (fault) {
        case PrivateFolderFault::None:
            return {};
        case PrivateFolderFault::NotAbsolute:
            return QStringLiteral("The folder is not an absolute path.");
        case PrivateFolderFault::NoParent:
            return QStringLiteral("Its parent folder cannot be created.");
        case PrivateFolderFault::SymbolicLink:
            return QStringLiteral("The folder is a symbolic link.");
        case PrivateFolderFault::NotAFolder:
            return QStringLiteral("It is not a folder.");
        case PrivateFolderFault::OtherOwner:
            return QStringLiteral("The folder belongs to another user.");
        case PrivateFolderFault::System:
            break;
    }
    // Only System reaches here, so the text comes from the errno value kept in systemError.
    return QString::fromLocal8Bit(std::strerror(systemError));
}

PrivateFolderResult CreatePrivateFolder(const QString& path) {
    auto fail = [](PrivateFolderFault fault, int code = 0) {
        return PrivateFolderResult{fault, code};
    };
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || !clean.startsWith(QLatin1Char('/')))
        return fail(PrivateFolderFault::NotAbsolute);
    const QString parent = QFileInfo(clean).path();
    // Parents are only created, not checked for owner or rights; only the last folder gets the
    // checks below.
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return fail(PrivateFolderFault::NoParent);
    const QByteArray native = QFile::encodeName(clean);
    // mkdir never follows a symbolic link in the last part.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(PrivateFolderFault::System, errno);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return fail(PrivateFolderFault::System, errno);
    if (S_ISLNK(info.st_mode))
        return fail(PrivateFolderFault::SymbolicLink);
    if (!S_ISDIR(info.st_mode))
        return fail(PrivateFolderFault::NotAFolder);
    if (info.st_uid != ::geteuid())
        return fail(PrivateFolderFault::OtherOwner);
    // Example: a folder of mode 0755 gives 055 here and is set to 0700, while a stricter mode such
    // as 0700 or 0500 is left as it is.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return fail(PrivateFolderFault::System, errno);
    return {};
}

}  // namespace platform
