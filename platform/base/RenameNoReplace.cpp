#include "platform/base/RenameNoReplace.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool fail(QString* error, int code) {
    if (error != nullptr)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

// The file system cannot do what was asked in this way; another way may work.
bool unsupported(int code) {
    return code == EINVAL || code == ENOSYS || code == EOPNOTSUPP || code == EPERM;
}

}  // namespace

bool renameNoReplace(const QString& from, const QString& to, QString* error) {
    return renameNoReplaceAt(AT_FDCWD, QFile::encodeName(from), QFile::encodeName(to), error);
}

bool renameNoReplaceAt(int folder, const QByteArray& from, const QByteArray& to, QString* error) {
    const char* source = from.constData();
    const char* target = to.constData();
    if (::renameat2(folder, source, folder, target, RENAME_NOREPLACE) == 0)
        return true;
    if (!unsupported(errno))
        return fail(error, errno);
    // File systems without the flag: a hard link is refused when the name is taken, whatever
    // it is. The source is removed only once the new name holds it.
    if (::linkat(folder, source, folder, target, 0) == 0) {
        if (::unlinkat(folder, source, 0) != 0) {
            const int code = errno;
            ::unlinkat(folder, target, 0);
            return fail(error, code);
        }
        return true;
    }
    if (!unsupported(errno))
        return fail(error, errno);
    // File systems without hard links (FAT): a plain rename when the name is free. A rename
    // replaces a link itself, never what it points to.
    struct stat info {};
    if (::fstatat(folder, target, &info, AT_SYMLINK_NOFOLLOW) == 0)
        return fail(error, EEXIST);
    if (errno != ENOENT)
        return fail(error, errno);
    if (::renameat(folder, source, folder, target) != 0)
        return fail(error, errno);
    return true;
}

}  // namespace platform
