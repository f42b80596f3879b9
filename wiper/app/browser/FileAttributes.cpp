/*
 * Turns what statx, the FAT attribute ioctl, the ntfs-3g extended attribute and the inode flags
 * report into fileattr bits, and turns those bits into the panel's text. ReadFileAttributes stats
 * the path without following links and opens only files and folders. It asks the volume for its
 * own bits first, and derives bits from the mode, name and inode flags when the volume gives none.
 * A result with no bit set becomes Normal.
 */
#include "wiper/app/browser/FileAttributes.h"

#include <QFile>
#include <QFileInfo>
#include <array>
#include <utility>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/base/ByteOrder.h"
#include "platform/base/FileIo.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// stx_blocks counts 512-byte units whatever the file system's block size, so 8 blocks mean 4096
// allocated bytes.
constexpr std::uint64_t kBlockBytes = 512;

// The attribute word ntfs-3g keeps for every file, in big-endian order.
constexpr char kNtfsAttributes[] = "system.ntfs_attrib_be";

// The volume's own bits: the FAT attribute byte or the NTFS attribute word.
std::optional<std::uint32_t> volumeAttributes(int fd) {
    std::uint32_t fat = 0;
    // Succeeds on a kernel-mounted FAT volume; the mask keeps just the five attribute bits named
    // here.
    if (::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &fat) == 0)
        return fat & (fileattr::ReadOnly | fileattr::Hidden | fileattr::System |
                      fileattr::Directory | fileattr::Archive);
    std::array<std::uint8_t, 4> word{};
    // Exactly four bytes must come back; a failed or short read returns nothing, so the bits are
    // derived instead.
    if (::fgetxattr(fd, kNtfsAttributes, word.data(), word.size()) ==
        static_cast<ssize_t>(word.size()))
        return platform::BeReader(word).u32(0);
    return std::nullopt;
}

// The bits derived from Linux facts where the volume keeps none of its own.
std::uint32_t derivedAttributes(const QString& path, const struct statx& info, int fd) {
    std::uint32_t bits = 0;
    if ((info.stx_mode & S_IWUSR) == 0)
        bits |= fileattr::ReadOnly;
    if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
        bits |= fileattr::Hidden;
    if (S_ISDIR(info.stx_mode))
        bits |= fileattr::Directory;
    if ((info.stx_attributes_mask & STATX_ATTR_COMPRESSED) != 0 &&
        (info.stx_attributes & STATX_ATTR_COMPRESSED) != 0)
        bits |= fileattr::Compressed;
    if ((info.stx_attributes & STATX_ATTR_ENCRYPTED) != 0)
        bits |= fileattr::Encrypted;
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_COMPR_FL) != 0)
        bits |= fileattr::Compressed;
    // Example: a 10000-byte file with 8 blocks has 4096 bytes allocated, fewer than its size, so
    // it is marked sparse.
    if (S_ISREG(info.stx_mode) && info.stx_blocks * kBlockBytes < info.stx_size)
        bits |= fileattr::Sparse;
    return bits;
}

}  // namespace

std::optional<std::uint32_t> ReadFileAttributes(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct statx info {};
    if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0)
        return std::nullopt;
    if (S_ISLNK(info.stx_mode))
        return fileattr::Reparse;
    // Only files and folders are opened: a device or a FIFO is never touched.
    platform::FileHandle fd(-1);
    if (S_ISREG(info.stx_mode) || S_ISDIR(info.stx_mode))
        fd = platform::FileHandle(
            ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    std::optional<std::uint32_t> bits = fd.get() >= 0 ? volumeAttributes(fd.get()) : std::nullopt;
    if (!bits)
        bits = derivedAttributes(path, info, fd.get());
    if (*bits == 0)
        *bits = fileattr::Normal;
    return bits;
}

QString AttributeText(std::uint32_t attributes) {
    // The table's order is the order of the texts; Directory has no entry and never shows.
    static constexpr std::pair<std::uint32_t, int> kTexts[] = {
        {fileattr::ReadOnly, res::IDS_ATTR_READONLY},
        {fileattr::Hidden, res::IDS_ATTR_HIDDEN},
        {fileattr::Archive, res::IDS_ATTR_ARCHIVE},
        {fileattr::Compressed, res::IDS_ATTR_COMPRESSED},
        {fileattr::Encrypted, res::IDS_ATTR_ENCRYPTED},
        {fileattr::Normal, res::IDS_ATTR_NORMAL},
        {fileattr::System, res::IDS_ATTR_SYSTEM},
        {fileattr::Temporary, res::IDS_ATTR_TEMPORARY},
        {fileattr::Sparse, res::IDS_ATTR_SPARSE},
        {fileattr::Reparse, res::IDS_ATTR_REPARSE},
    };
    QString text;
    for (const auto& [bit, id] : kTexts)
        if ((attributes & bit) != 0)
            text += skarvel::LoadResString(id);
    return text;
}
