/*
 * Decides whether a fill folder left at root is the program's own and removes it in two passes
 * over descriptors. The first pass lists the folder and each group folder and records every
 * group's and file's name and inode, and gives a reason at the first thing that does not fit,
 * before anything is removed. The second pass reopens each recorded group and removes each file,
 * then the group, then the folder, each only while its name still has the inode seen before.
 */
#include "wiper/engine/LeftFillFolder.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/base/SystemErrorText.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

// Lets a unique_ptr close a DIR; closedir also closes the descriptor fdopendir took.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The names in the folder, "." and ".." left out; false when it cannot be listed.
bool listNames(int folder, std::vector<QByteArray>& names) {
    names.clear();
    // fdopendir takes the descriptor it is given and closedir closes it, so a duplicate is listed
    // and the caller's folder descriptor stays open.
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy));
    if (!dir) {
        ::close(copy);
        return false;
    }
    // readdir gives null both at the end and on an error; errno is reset before each call to tell
    // them apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
        errno = 0;
    }
    return errno == 0;
}

// A group folder name is 1 to 10 decimal digits: "0" and "0042" pass, while "", "12a" and an
// 11-digit name do not.
bool isNumber(const QByteArray& name) {
    if (name.isEmpty() || name.size() > 10)
        return false;
    for (const char c : name)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The folder name inside parent, opened without following a link, on the device.
platform::FileHandle openFolder(int parent, const QByteArray& name, std::uint64_t device,
                                struct stat& info) {
    platform::FileHandle fd(
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // A folder that cannot be fstat-ed or lies on another device gives -1; otherwise info holds
    // its stat for the caller's inode check.
    if (fd.get() >= 0 &&
        (::fstat(fd.get(), &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != device))
        return platform::FileHandle(-1);
    return fd;
}

struct FillFile {
    QByteArray name;
    ino_t inode;
};

struct Group {
    QByteArray name;
    ino_t inode;
    std::vector<FillFile> files;
};

}  // namespace

std::optional<QString> RemoveLeftFillFolder(const QString& root, const QString& name,
                                            std::uint64_t device,
                                            const std::function<bool(const QString&)>& isFillName) {
    const QString notOurs = skarvel::LoadResString(skarvel::res::IDS_LEFT_FILL_NOT_OURS);
    // Opened without following a link, so a link at root gives the other-drive words instead of
    // leading elsewhere.
    const platform::FileHandle rootFd(::open(QFile::encodeName(root).constData(),
                                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (rootFd.get() < 0 || ::fstat(rootFd.get(), &info) != 0 ||
        static_cast<std::uint64_t>(info.st_dev) != device)
        return skarvel::FormatResString(skarvel::res::IDS_LEFT_FILL_OTHER_DRIVE, {root});
    const QByteArray folderName = QFile::encodeName(name);
    const platform::FileHandle folder = openFolder(rootFd.get(), folderName, device, info);
    if (folder.get() < 0)
        return notOurs;
    // Copied now because info is overwritten by each group's stat below.
    const ino_t folderInode = info.st_ino;

    // Everything is looked at before anything is removed.
    std::vector<Group> groups;
    std::vector<QByteArray> names;
    if (!listNames(folder.get(), names))
        return notOurs;
    for (const QByteArray& groupName : names) {
        if (!isNumber(groupName))
            return notOurs;
        const platform::FileHandle groupFd = openFolder(folder.get(), groupName, device, info);
        if (groupFd.get() < 0)
            return notOurs;
        Group group{groupName, info.st_ino, {}};
        std::vector<QByteArray> files;
        if (!listNames(groupFd.get(), files))
            return notOurs;
        for (const QByteArray& file : files) {
            struct stat fileInfo {};
            // Any file that fails a check makes the whole folder not ours; a link count of 1 means
            // no other name anywhere shares the file's data.
            if (!isFillName(QFile::decodeName(file)) ||
                ::fstatat(groupFd.get(), file.constData(), &fileInfo, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(fileInfo.st_mode) || fileInfo.st_nlink != 1 ||
                static_cast<std::uint64_t>(fileInfo.st_dev) != device)
                return notOurs;
            group.files.push_back({file, fileInfo.st_ino});
        }
        groups.push_back(std::move(group));
    }

    // Each name is removed only while it is still the entry that was looked at.
    const auto failed = [&](const QByteArray& what, int error) {
        return skarvel::FormatResString(
            skarvel::res::IDS_FILL_NOT_REMOVED,
            {QFile::decodeName(what), platform::systemErrorText(error)});
    };
    for (const Group& group : groups) {
        const platform::FileHandle groupFd = openFolder(folder.get(), group.name, device, info);
        // A group folder put in place of the one listed has another inode; files already removed
        // in earlier groups stay removed.
        if (groupFd.get() < 0 || info.st_ino != group.inode)
            return notOurs;
        for (const FillFile& file : group.files) {
            struct stat fileInfo {};
            if (::fstatat(groupFd.get(), file.name.constData(), &fileInfo, AT_SYMLINK_NOFOLLOW) !=
                    0 ||
                fileInfo.st_ino != file.inode || !S_ISREG(fileInfo.st_mode))
                return notOurs;
            if (::unlinkat(groupFd.get(), file.name.constData(), 0) != 0)
                return failed(folderName + '/' + group.name + '/' + file.name, errno);
        }
        // AT_REMOVEDIR fails on a folder that is not empty, so a name added since the listing is
        // never removed with it.
        if (::unlinkat(folder.get(), group.name.constData(), AT_REMOVEDIR) != 0)
            return failed(folderName + '/' + group.name, errno);
    }
    // The folder is removed only while its name still leads to the inode checked in the first
    // pass.
    if (::fstatat(rootFd.get(), folderName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        info.st_ino != folderInode)
        return notOurs;
    if (::unlinkat(rootFd.get(), folderName.constData(), AT_REMOVEDIR) != 0)
        return failed(folderName, errno);
    return std::nullopt;
}
