/*
 * Lists the folders of one volume folder through POSIX calls, never following a symbolic link into
 * its target. Each entry is judged first by the type the listing gives and then by fstatat on the
 * entry itself, and entries on a device other than the volume's are dropped. holdsAFolder opens
 * each kept folder to tell whether it has children of its own.
 */
#include "wiper/app/tree/ShellFolderReader.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

struct DirClose {
    // closedir also closes the descriptor that fdopendir took over.
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirClose>;

bool isDotEntry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Opens a folder for listing without following a link at its end.
DirHandle openFolderAt(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR* dir = ::fdopendir(fd);
    // If fdopendir fails, nothing owns the descriptor yet, so it is closed here; on success the
    // DIR owns it.
    if (dir == nullptr)
        ::close(fd);
    return DirHandle(dir);
}

enum class EntryKind { Other, Folder, FolderLink };

// What one entry of an open folder is, on the volume's device only. The type the folder listing
// gives spares a look at every file of a folder of photos.
EntryKind entryKind(int dirFd, const dirent& entry, std::uint64_t volumeDevice) {
    // Regular files and other known types are dropped without a stat; only an unknown type, a
    // folder or a link is examined.
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_DIR && entry.d_type != DT_LNK)
        return EntryKind::Other;
    const char* name = entry.d_name;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW examines the entry itself, so a link is seen as a link here.
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Other;
    // A folder on another device is a file system mounted inside the volume and is left out.
    if (S_ISDIR(st.st_mode))
        return static_cast<std::uint64_t>(st.st_dev) == volumeDevice ? EntryKind::Folder
                                                                     : EntryKind::Other;
    if (!S_ISLNK(st.st_mode))
        return EntryKind::Other;
    // Only to tell a folder link from a file link; the target is never opened.
    struct stat target {};
    // A dangling link fails this stat and is left out. The target's device is not compared, so a
    // link to a folder on any device counts.
    return ::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode)
               ? EntryKind::FolderLink
               : EntryKind::Other;
}

bool holdsAFolder(int dirFd, const char* name, std::uint64_t volumeDevice) {
    // One folder or folder link is enough, and the scan stops at the first. A folder that cannot
    // be opened, or that is itself a link, counts as holding none.
    DirHandle dir = openFolderAt(dirFd, name);
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get()))
        if (!isDotEntry(entry->d_name) && entryKind(fd, *entry, volumeDevice) != EntryKind::Other)
            return true;
    return false;
}

}  // namespace

ShellFolderListing readShellFolder(const QString& path, std::uint64_t volumeDevice) {
    ShellFolderListing listing;
    const QByteArray native = QFile::encodeName(path);
    DirHandle dir = openFolderAt(AT_FDCWD, native.constData());
    if (!dir)
        return listing;
    const int fd = ::dirfd(dir.get());
    struct stat self {};
    // The opened folder must lie on the volume's device; otherwise ok stays false and there are no
    // children.
    if (::fstat(fd, &self) != 0 || static_cast<std::uint64_t>(self.st_dev) != volumeDevice)
        return listing;
    // readdir returns null both at the end and on an error, and only errno tells them apart, so
    // errno is cleared before the first call.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isDotEntry(entry->d_name))
            continue;
        const EntryKind kind = entryKind(fd, *entry, volumeDevice);
        if (kind != EntryKind::Other) {
            ShellFolderChild child;
            child.name = QFile::decodeName(entry->d_name);
            child.link = kind == EntryKind::FolderLink;
            // Links get no subfolder flag because they are never entered.
            child.hasSubfolders = !child.link && holdsAFolder(fd, entry->d_name, volumeDevice);
            listing.children.push_back(std::move(child));
        }
        // The stats and opens made for this entry may have set errno; clearing it keeps their
        // failures from reading as a failed readdir.
        errno = 0;
    }
    listing.ok = errno == 0;
    return listing;
}

std::uint64_t folderDevice(const QString& path) {
    struct stat st {};
    // lstat keeps a link at the end of the path from counting as a folder; 0 is the answer for
    // every failure.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    return static_cast<std::uint64_t>(st.st_dev);
}
