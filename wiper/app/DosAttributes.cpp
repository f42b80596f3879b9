/*
 * Works out the hidden and system marks of a directory entry. The name and lstat mode give a first
 * answer, and for regular files and folders the volume's DOS attribute bits refine it; those bits
 * come from the FAT ioctl on a kernel FAT volume or from the NTFS extended attribute elsewhere.
 * The path overload opens the containing folder, so that the FAT check and the ioctl's openat have
 * a folder descriptor to work from.
 */
#include "wiper/app/DosAttributes.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/base/ByteOrder.h"

namespace {

constexpr std::uint32_t kAttrHidden = 0x02;
constexpr std::uint32_t kAttrSystem = 0x04;

std::optional<std::uint32_t> ntfsAttributes(const QByteArray& fullPath) {
    std::array<std::uint8_t, 4> value{};
    // Only a read of exactly four bytes counts: a missing attribute or another size gives no
    // attributes, and lgetxattr reads a link itself rather than its target.
    if (::lgetxattr(fullPath.constData(), "system.ntfs_attrib", value.data(), value.size()) !=
        static_cast<ssize_t>(value.size()))
        return std::nullopt;
    // The four attribute bytes are read as a little-endian value.
    return platform::LeReader(std::span<const std::uint8_t>(value)).u32(0);
}

std::optional<std::uint32_t> fatAttributes(int folderFd, const char* name, mode_t mode) {
    // O_DIRECTORY is added for folders, so the open fails if the entry is no longer a folder;
    // O_NOFOLLOW refuses a link put in its place.
    const int flags =
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (S_ISDIR(mode) ? O_DIRECTORY : 0);
    const int fd = ::openat(folderFd, name, flags);
    if (fd < 0)
        return std::nullopt;
    std::uint32_t attributes = 0;
    // The descriptor is closed whether or not the ioctl succeeded.
    const bool read = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
    ::close(fd);
    return read ? std::optional(attributes) : std::nullopt;
}

QByteArray nameOf(const QByteArray& fullPath) {
    QByteArray path = fullPath;
    // Trailing slashes are dropped first, so "/a/b/" gives "b"; a lone "/" is kept and gives an
    // empty name, and a name without a slash is returned whole.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return path.mid(path.lastIndexOf('/') + 1);
}

}  // namespace

bool IsKernelFatFolder(int folderFd) {
    struct statfs fs {};
    return ::fstatfs(folderFd, &fs) == 0 && fs.f_type == MSDOS_SUPER_MAGIC;
}

EntryMarks ReadEntryMarks(int folderFd, const char* name, const QByteArray& fullPath, mode_t mode,
                          bool fatVolume) {
    EntryMarks marks;
    marks.hidden = nameOf(fullPath).startsWith('.');
    marks.system = !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode);
    if (S_ISLNK(mode) || marks.system)
        return marks;
    const std::optional<std::uint32_t> attributes =
        fatVolume ? fatAttributes(folderFd, name, mode) : ntfsAttributes(fullPath);
    // When attributes are read, the system mark comes from the DOS bit alone, while the hidden
    // mark keeps the leading point, so a dot file stays hidden without the hidden bit.
    if (attributes) {
        marks.hidden = marks.hidden || (*attributes & kAttrHidden) != 0;
        marks.system = (*attributes & kAttrSystem) != 0;
    }
    return marks;
}

EntryMarks ReadEntryMarks(const QByteArray& fullPath, mode_t mode) {
    const QByteArray name = nameOf(fullPath);
    // For "/mnt/x/file" the folder is "/mnt/x/"; a bare name leaves an empty folder, read as the
    // current one.
    QByteArray folder = fullPath.left(fullPath.size() - name.size());
    if (folder.isEmpty())
        folder = ".";
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // When the folder cannot be opened, the path is read as it stands and the FAT check is
    // skipped, so only the NTFS attribute can add marks.
    if (folderFd < 0)
        return ReadEntryMarks(AT_FDCWD, fullPath.constData(), fullPath, mode, false);
    const EntryMarks marks =
        ReadEntryMarks(folderFd, name.constData(), fullPath, mode, IsKernelFatFolder(folderFd));
    ::close(folderFd);
    return marks;
}
