/*
 * Carries out the folder walk through descriptors. Each folder is opened once, either by its path
 * or from its parent by name. Every later lookup, open, rename or delete first compares the
 * entry's device and inode with the expected ones, and fails with ESTALE on a mismatch. Only the
 * first folder is reached through links.
 */
#include "wiper/engine/files/WalkFolder.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/RenameNoReplace.h"

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

EntryId idOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

}  // namespace

std::optional<EntryId> EntryIdAt(int folder, const QByteArray& name) {
    struct stat info {};
    // With AT_SYMLINK_NOFOLLOW a link at the name gives the link's own id, so a link put in place
    // of a checked entry never matches it.
    if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return idOf(info);
}

std::optional<EntryId> EntryIdOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return idOf(info);
}

WalkFolder::WalkFolder(platform::FileHandle fd, EntryId id, QString path, QByteArray name,
                       const WalkFolder* parent)
    : m_fd(std::move(fd)),
      m_id(id),
      m_path(std::move(path)),
      m_name(std::move(name)),
      m_parent(parent) {}

std::optional<WalkFolder> WalkFolder::Open(const QString& path) {
    platform::FileHandle fd(::open(QFile::encodeName(path).constData(), kFolderFlags));
    if (fd.get() < 0)
        return std::nullopt;
    const std::optional<EntryId> id = EntryIdOf(fd.get());
    if (!id)
        return std::nullopt;
    return WalkFolder(std::move(fd), *id, path, {}, nullptr);
}

int WalkFolder::OpenEntry(const QByteArray& name, int flags, EntryId expected) const {
    // O_NOFOLLOW makes openat fail on a link at the name. The fstat after it confirms that the
    // descriptor is the expected entry and not one put there after the check.
    platform::FileHandle fd(::openat(m_fd.get(), name.constData(), flags | O_NOFOLLOW));
    if (fd.get() < 0)
        return -1;
    const std::optional<EntryId> id = EntryIdOf(fd.get());
    if (!id)
        return -1;
    if (*id != expected) {
        errno = ESTALE;
        return -1;
    }
    return fd.release();
}

std::optional<WalkFolder> WalkFolder::OpenChild(const QByteArray& name, const QString& path,
                                                EntryId expected) const {
    platform::FileHandle fd(OpenEntry(name, kFolderFlags, expected));
    if (fd.get() < 0)
        return std::nullopt;
    // The child keeps a pointer to this folder, so this folder must outlive it and must not be
    // moved while the child exists.
    return WalkFolder(std::move(fd), expected, path, name, this);
}

bool WalkFolder::Holds(const QByteArray& name, EntryId expected) const {
    const std::optional<EntryId> id = EntryIdAt(m_fd.get(), name);
    return id && *id == expected;
}

bool WalkFolder::RenameEntry(const QByteArray& from, const QByteArray& to, EntryId expected) const {
    if (!Holds(from, expected)) {
        errno = ESTALE;
        return false;
    }
    return platform::renameNoReplaceAt(m_fd.get(), from, to);
}

bool WalkFolder::RemoveEntry(const QByteArray& name, EntryId expected, bool removeFolder) const {
    if (!Holds(name, expected)) {
        errno = ESTALE;
        return false;
    }
    return ::unlinkat(m_fd.get(), name.constData(), removeFolder ? AT_REMOVEDIR : 0) == 0;
}

bool WalkFolder::AtItsPath() const {
    // Walks up one parent at a time. Only the first folder, which was opened by its path, is
    // checked through stat, and that stat follows links along the way.
    if (m_parent != nullptr)
        return m_parent->Holds(m_name, m_id) && m_parent->AtItsPath();
    struct stat info {};
    return ::stat(QFile::encodeName(m_path).constData(), &info) == 0 && idOf(info) == m_id;
}
