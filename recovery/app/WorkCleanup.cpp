/*
 * Removes work folders and lists old ones without following symbolic links or touching other
 * users' folders. Each operation opens the parent folder, then opens the folder itself with openat
 * and O_NOFOLLOW and checks that it is a directory owned by the effective user. From then on it
 * acts on names relative to those descriptors, so every step works on the folder that was checked.
 * RemoveWorkFolder unlinks given names and then the folder. DeleteFilesInFolder first takes the
 * in-use mark, then deletes every regular file and the folder. OldWorkFolders probes numbered
 * names in a base folder.
 */
#include "recovery/app/WorkCleanup.h"

#include "platform/base/FileIo.h"
#include "platform/base/PathText.h"
#include "platform/base/SystemErrorText.h"
#include "recovery/app/WorkFolder.h"

#include <QFile>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The parent folder of path (opened) and the last part of path.
struct Parent {
    // -1 stands for no open folder until openParent succeeds.
    platform::FileHandle fd{-1};
    QByteArray name;
};

bool openParent(const QString& folder, Parent& out) {
    const QString clean = platform::withoutTrailingSlash(folder);
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    // A path with no slash, such as "work1", is refused: relative paths are never resolved against
    // the current folder.
    if (slash < 0 || slash == clean.size() - 1)
        return false;
    // For example, "/tmp/work3" gives parent "/tmp" and name "work3", while "/work3" gives parent
    // "/".
    const QString parent = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    out.name = platform::nativePath(clean.mid(slash + 1));
    // "." or ".." would aim the later folder removal at the parent itself or above it.
    if (out.name.isEmpty() || out.name == "." || out.name == "..")
        return false;
    out.fd = platform::FileHandle(
        ::open(platform::nativePath(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return out.fd.get() >= 0;
}

// Opens name inside parent as a folder of this user, never through a symbolic link.
int openOwnFolder(int parentFd, const QByteArray& name) {
    const int fd =
        ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    // The descriptor is closed and errno set to EPERM, so callers report a permission error for
    // anything that is not a folder of this user.
    if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Unlinks name inside the open folder when it is a regular file there (never through a link).
bool unlinkRegularFile(int dirFd, const QByteArray& name) {
    // Only direct entries of the folder qualify; a name with a slash could reach elsewhere.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return false;
    struct stat info {};
    if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode))
        return false;
    // With flags 0, unlinkat removes a file, never a folder.
    return ::unlinkat(dirFd, name.constData(), 0) == 0;
}

}  // namespace

bool RemoveWorkFolder(const QString& folder, const QStringList& names, QString* error) {
    auto fail = [&](int code) {
        if (error)
            *error = platform::systemErrorText(code);
        return false;
    };
    Parent parent;
    if (!openParent(folder, parent))
        return fail(errno != 0 ? errno : EINVAL);
    {
        platform::FileHandle dir(openOwnFolder(parent.fd.get(), parent.name));
        if (dir.get() < 0)
            return fail(errno);
        for (const QString& name : names)
            unlinkRegularFile(dir.get(), platform::nativePath(name));  // a failure leaves that copy
    }
    // Fails, for example with ENOTEMPTY, when a file could not be unlinked or other entries
    // remain. The folder's own descriptor is already closed at the brace above.
    if (::unlinkat(parent.fd.get(), parent.name.constData(), AT_REMOVEDIR) != 0)
        return fail(errno);
    return true;
}

bool DeleteFilesInFolder(const QString& folder,
                         const std::function<void(const QString&)>& onDelete) {
    Parent parent;
    if (!openParent(folder, parent))
        return false;
    {
        platform::FileHandle dir(openOwnFolder(parent.fd.get(), parent.name));
        // A folder in use by a live session is left alone; the mark is held while deleting.
        if (dir.get() < 0 || !MarkFolderInUse(dir.get()))
            return false;
        // The listing gets a descriptor of its own; the deletions use the first one.
        const int listFd = ::dup(dir.get());
        if (listFd < 0)
            return false;
        DIR* listing = ::fdopendir(listFd);
        if (listing == nullptr) {
            ::close(listFd);
            return false;
        }
        // Names are gathered first and deleted only after the listing is closed, so the folder
        // does not change while readdir walks it.
        QList<QByteArray> files;
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            struct stat info {};
            // AT_SYMLINK_NOFOLLOW stats a link itself, so links and subfolders are left out.
            if (name != "." && name != ".." &&
                ::fstatat(dir.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(info.st_mode))
                files << name;
        }
        ::closedir(listing);
        const QString prefix = platform::withoutTrailingSlash(folder) + QLatin1Char('/');
        for (const QByteArray& name : files) {
            // onDelete hears each full path before its unlink, even when that unlink then fails.
            if (onDelete)
                onDelete(prefix + QFile::decodeName(name));
            unlinkRegularFile(dir.get(), name);
        }
    }
    // A folder that still holds anything makes this false, with no error text.
    return ::unlinkat(parent.fd.get(), parent.name.constData(), AT_REMOVEDIR) == 0;
}

QStringList OldWorkFolders(const QString& base, const QString& stem) {
    QStringList folders;
    const QString cleanBase = platform::withoutTrailingSlash(base);
    platform::FileHandle baseFd(
        ::open(platform::nativePath(cleanBase).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseFd.get() < 0)
        return folders;
    // Every number is tried: stem "work" checks "work0" through "work9999", making 10000 lookups
    // whatever exists.
    for (int n = 0; n <= 9999; ++n) {
        const QString name = stem + QString::number(n);
        struct stat info {};
        if (::fstatat(baseFd.get(), platform::nativePath(name).constData(), &info,
                      AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The ownership test uses the entry itself, since links are not followed.
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // A folder a live session has marked is not offered.
        const platform::FileHandle folder(
            ::openat(baseFd.get(), platform::nativePath(name).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A folder that cannot be opened is skipped as well. Its descriptor closes at the end of
        // each pass.
        if (folder.get() >= 0 && MarkFolderInUse(folder.get()))
            folders << cleanBase + QLatin1Char('/') + name;
    }
    return folders;
}
