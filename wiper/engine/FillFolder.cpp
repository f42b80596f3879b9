/*
 * Makes a fill folder under a root directory of one volume, numbered group folders in it and new
 * files in the latest group, then removes them again, returning texts for whatever stays. Every
 * level is held open by descriptor and checked for the recorded device, and on reopening for the
 * recorded inode, so an entry put in place of one made here is neither written nor removed. Make
 * comes first, MakeGroup before CreateFile, and RemoveFiles before RemoveFolders.
 * RemoveFoldersByName reaches the root by its path instead and may accept a remounted volume.
 */
#include "wiper/engine/FillFolder.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/SystemErrorText.h"
#include "wiper/engine/files/PathParts.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace res = skarvel::res;

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The message for an entry that could not be removed, with the system text of the error number.
QString notRemoved(const QString& path, int error) {
    return skarvel::FormatResString(res::IDS_FILL_NOT_REMOVED,
                                    {path, platform::systemErrorText(error)});
}

}  // namespace

FillFolder::FillFolder(const QString& root, const QString& name, dev_t device)
    : m_root(root),
      m_name(QFile::encodeName(name)),
      m_device(device),
      m_rootFd(-1),
      m_folderFd(-1),
      m_groupFd(-1) {}

QString FillFolder::Text(const QByteArray& name) const {
    return QFile::decodeName(name);
}

QString FillFolder::Path() const {
    return joinPath(m_root, Text(m_name));
}

QString FillFolder::GroupPath() const {
    // The latest group, or the fill folder itself while no group has been made.
    return m_groups.empty() ? Path() : joinPath(Path(), Text(m_groups.back().name));
}

QString FillFolder::FilePath(std::size_t file) const {
    const Entry& made = m_files.at(file);
    return joinPath(joinPath(Path(), Text(m_groups.at(static_cast<std::size_t>(made.group)).name)),
                    Text(made.name));
}

// Returns an invalid handle when the entry is not a directory on the fill's device, or, for a
// nonzero inode, not that inode; inode 0 accepts any directory there.
platform::FileHandle FillFolder::OpenFolder(int parent, const QByteArray& name, ino_t inode) const {
    platform::FileHandle fd(::openat(parent, name.constData(), kFolderFlags));
    struct stat info {};
    if (fd.get() >= 0 && (::fstat(fd.get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
                          info.st_dev != m_device || (inode != 0 && info.st_ino != inode)))
        return platform::FileHandle(-1);
    return fd;
}

// True only when the parent descriptor is valid and the name, not followed, is the entry of that
// device and inode; a missing or replaced entry gives false.
bool FillFolder::Leads(int parent, const QByteArray& name, ino_t inode) const {
    struct stat info {};
    return parent >= 0 && ::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           info.st_dev == m_device && info.st_ino == inode;
}

QString FillFolder::RemoveRefused(int parent, const QByteArray& name, int error,
                                  const QString& path) const {
    // A file system may refuse a new folder and still leave its entry (fusefat on a full
    // volume): that entry goes again. One that was there already (EEXIST) is not this wipe's.
    if (error == EEXIST || ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 ||
        errno == ENOENT)
        return {};
    return notRemoved(path, errno);
}

// False with error 0 means the root is on another device now, or the folder was made but could not
// be opened; m_made then stays true, so removal still runs.
bool FillFolder::Make(int& error, QString& leftover) {
    error = 0;
    leftover.clear();
    m_rootFd = platform::FileHandle(::open(QFile::encodeName(m_root).constData(), kFolderFlags));
    struct stat info {};
    if (m_rootFd.get() < 0 || ::fstat(m_rootFd.get(), &info) != 0) {
        error = errno;
        return false;
    }
    if (info.st_dev != m_device)
        return false;  // another volume is at the root now: nothing is made there
    if (::mkdirat(m_rootFd.get(), m_name.constData(), 0700) != 0) {
        error = errno;
        leftover = RemoveRefused(m_rootFd.get(), m_name, error, Path());
        return false;
    }
    m_made = true;
    // Opened at once, without following a link, and only as a folder of the volume: anything
    // else put in its place meanwhile is not used (and is not removed).
    m_folderFd = OpenFolder(m_rootFd.get(), m_name, 0);
    if (m_folderFd.get() < 0 || ::fstat(m_folderFd.get(), &info) != 0)
        return false;
    // Displaced and the removals compare against this inode to know that the folder at that name
    // is still the one made here.
    m_folderInode = info.st_ino;
    return true;
}

bool FillFolder::MakeGroup(int group, int& error) {
    error = 0;
    // Dropped first, so after a failed MakeGroup, CreateFile fails instead of filling the previous
    // group.
    m_groupFd = platform::FileHandle(-1);
    // Groups are named by their decimal number: group 3 becomes folder "3".
    const QByteArray name = QByteArray::number(group);
    if (m_folderFd.get() < 0)
        return false;
    if (::mkdirat(m_folderFd.get(), name.constData(), 0700) != 0) {
        error = errno;
        // What stays of it is in the fill folder, whose removal then fails and says so.
        (void)RemoveRefused(m_folderFd.get(), name, error, joinPath(Path(), Text(name)));
        return false;
    }
    platform::FileHandle fd = OpenFolder(m_folderFd.get(), name, 0);
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return false;
    // Recorded only once opened and checked, so every recorded group has a known inode.
    m_groups.push_back({name, info.st_ino, 0});
    m_groupFd = std::move(fd);
    return true;
}

platform::FileHandle FillFolder::CreateFile(const QString& name, int& error) {
    error = 0;
    if (m_groupFd.get() < 0)
        return platform::FileHandle(-1);
    const QByteArray native = QFile::encodeName(name);
    // Always a new file: never one that exists, never through a link.
    platform::FileHandle fd(::openat(m_groupFd.get(), native.constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        error = errno;
        return fd;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != m_device)
        return platform::FileHandle(-1);
    // The file belongs to the latest group: with two groups made, its index is 1.
    m_files.push_back({native, info.st_ino, static_cast<int>(m_groups.size()) - 1});
    return fd;
}

bool FillFolder::SyncVolume(int& error) const {
    const int fd = m_folderFd.get() >= 0 ? m_folderFd.get() : m_rootFd.get();
    if (fd >= 0 && ::syncfs(fd) == 0)
        return true;
    // EBADF when neither the fill folder nor the root is open.
    error = fd < 0 ? EBADF : errno;
    return false;
}

QStringList FillFolder::RemoveFiles(const std::function<void(std::size_t)>& told) {
    QStringList left;
    platform::FileHandle group(-1);
    int open = -1;
    // Files of one group lie next to each other in m_files, so a group folder is reopened, by name
    // and checked inode, only when the group index changes.
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        const Entry& file = m_files[i];
        if (file.group != open) {
            open = file.group;
            const Entry& g = m_groups[static_cast<std::size_t>(open)];
            // Without the fill folder the group stays invalid, so Leads fails and each file is
            // reported as not where it was made.
            group = m_folderFd.get() >= 0 ? OpenFolder(m_folderFd.get(), g.name, g.inode)
                                          : platform::FileHandle(-1);
        }
        if (!Leads(group.get(), file.name, file.inode))
            left << skarvel::FormatResString(res::IDS_FILL_NOT_WHERE_MADE, {FilePath(i)});
        else if (::unlinkat(group.get(), file.name.constData(), 0) != 0)
            left << notRemoved(FilePath(i), errno);
        if (told)
            told(i);
    }
    // The record is cleared even when files stay; they are named only in the returned list.
    m_files.clear();
    return left;
}

// Nothing when no folder was made or all made folders are still in place; otherwise the message
// for the first one found elsewhere.
std::optional<QString> FillFolder::Displaced() const {
    if (!m_made)
        return std::nullopt;
    if (m_folderFd.get() < 0 || !Leads(m_rootFd.get(), m_name, m_folderInode))
        return skarvel::FormatResString(res::IDS_FILL_FOLDER_DISPLACED, {Path()});
    for (const Entry& group : m_groups)
        if (!Leads(m_folderFd.get(), group.name, group.inode))
            return skarvel::FormatResString(res::IDS_FILL_FOLDER_DISPLACED,
                                            {joinPath(Path(), Text(group.name))});
    return std::nullopt;
}

QStringList FillFolder::RemoveFolders() {
    QStringList left;
    if (!m_made)
        return left;
    m_groupFd = platform::FileHandle(-1);
    // Groups go in reverse order of making, each only if its name still leads to the recorded
    // folder.
    for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it) {
        const QString path = joinPath(Path(), Text(it->name));
        if (!Leads(m_folderFd.get(), it->name, it->inode))
            left << skarvel::FormatResString(res::IDS_FILL_NOT_WHERE_MADE, {path});
        else if (::unlinkat(m_folderFd.get(), it->name.constData(), AT_REMOVEDIR) != 0)
            left << notRemoved(path, errno);
    }
    m_groups.clear();
    // The fill folder goes last, after its groups, since unlinkat with AT_REMOVEDIR removes only
    // an empty folder.
    if (m_folderFd.get() < 0 || !Leads(m_rootFd.get(), m_name, m_folderInode))
        left << skarvel::FormatResString(res::IDS_FILL_FOLDER_DISPLACED, {Path()});
    else if (::unlinkat(m_rootFd.get(), m_name.constData(), AT_REMOVEDIR) != 0)
        left << notRemoved(Path(), errno);
    m_made = false;
    Close();
    return left;
}

void FillFolder::Close() {
    m_groupFd = platform::FileHandle(-1);
    m_folderFd = platform::FileHandle(-1);
    m_rootFd = platform::FileHandle(-1);
}

QStringList FillFolder::RemoveFoldersByName(const std::function<bool(dev_t)>& onVolumesMedium) {
    QStringList left;
    if (!m_made)
        return left;
    // The volume at the root now: the one the fill was made on, or (mounted again, a FUSE volume
    // gets a new device number) one whose bytes the kernel shows come from the same medium. The
    // folders are removed only on it, reached from its root.
    const std::string point = QFile::encodeName(m_root).toStdString();
    const platform::FileHandle root(::open(point.c_str(), kFolderFlags));
    struct stat info {};
    bool there = root.get() >= 0 && ::fstat(root.get(), &info) == 0;
    // With no callback, a different device counts as another volume.
    if (there && info.st_dev != m_device)
        there = onVolumesMedium && onVolumesMedium(info.st_dev);
    if (!there) {
        left << skarvel::FormatResString(res::IDS_FILL_NOT_WHERE_MADE, {Path()});
        m_made = false;
        m_groups.clear();
        return left;
    }
    // The device now at the root, which may differ from m_device after a remount, is the one the
    // fill folder must lie on.
    const dev_t device = info.st_dev;
    platform::FileHandle folder(::openat(root.get(), m_name.constData(), kFolderFlags));
    // Only the device is checked here, not the recorded inodes.
    if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0 || info.st_dev != device) {
        left << skarvel::FormatResString(res::IDS_FILL_NOT_WHERE_MADE, {Path()});
    } else {
        for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it) {
            // unlinkat removes an empty folder only: never a link (ENOTDIR) or a mount (EBUSY).
            if (::unlinkat(folder.get(), it->name.constData(), AT_REMOVEDIR) != 0)
                left << notRemoved(joinPath(Path(), Text(it->name)), errno);
        }
        if (::unlinkat(root.get(), m_name.constData(), AT_REMOVEDIR) != 0)
            left << notRemoved(Path(), errno);
    }
    m_made = false;
    m_groups.clear();
    return left;
}
