#include "wiper/engine/files/WipeBoundary.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include "wiper/engine/files/PathParts.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

// ntfs-3g tells a file's DOS name through this attribute.
constexpr const char* kDosNameAttribute = "system.ntfs_dos_name";

std::optional<WipeItem> lookUp(int dirfd, const char* name) {
    struct statx info {};
    if (::statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE, &info) != 0)
        return std::nullopt;
    WipeItem item;
    item.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    item.inode = info.stx_ino;
    item.links = info.stx_nlink;
    item.mode = info.stx_mode;
    item.size = info.stx_size;
    if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        item.mountRoot = (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    } else if (S_ISDIR(info.stx_mode)) {
        // A kernel that does not tell mount roots: a folder whose ".." lies on another device is
        // the root of a mount (a bind mount of the same volume is then not told apart).
        struct stat self {};
        struct stat parent {};
        const QByteArray up = QByteArray(name) + "/..";
        item.mountRoot = ::fstatat(dirfd, name, &self, AT_SYMLINK_NOFOLLOW) == 0 &&
                         ::fstatat(dirfd, up.constData(), &parent, 0) == 0 &&
                         (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino);
    }
    return item;
}

// True when ntfs-3g keeps a DOS name for the file in the folder of this name. It answers "too
// many links" when the file has a DOS name there and further names besides.
bool hasDosName(const QString& path) {
    if (::lgetxattr(QFile::encodeName(path).constData(), kDosNameAttribute, nullptr, 0) >= 0)
        return true;
    return errno == EMLINK;
}

}  // namespace

std::optional<WipeItem> LookUpWipeItem(const QString& path) {
    return lookUp(AT_FDCWD, QFile::encodeName(path).constData());
}

std::optional<WipeItem> LookUpWipeItem(int dirfd, const char* name) {
    return lookUp(dirfd, name);
}

WipeBoundary::WipeBoundary(const QString& firstPath) : m_bCountNames(true) {
    struct stat info {};
    if (::stat(QFile::encodeName(folderOf(firstPath)).constData(), &info) == 0)
        m_device = info.st_dev;
}

void WipeBoundary::NoteChosen(const QString& path, const WipeItem& item) {
    m_chosen[path] = {item.device, item.inode};
}

std::optional<std::pair<dev_t, ino_t>> WipeBoundary::Chosen(const QString& path) const {
    const auto found = m_chosen.find(path);
    if (found == m_chosen.end())
        return std::nullopt;
    return found->second;
}

void WipeBoundary::CountName(const QString& path, const WipeItem& item) {
    if (!m_bCountNames || !S_ISREG(item.mode) || item.links < 2)
        return;
    Names& names = m_names[{item.device, item.inode}];
    names.paths.insert(QDir::cleanPath(path));
    names.dosName = names.dosName || hasDosName(path);
}

bool WipeBoundary::OutsideVolume(const WipeItem& item, std::optional<dev_t> parentDevice) const {
    const std::optional<dev_t> device = parentDevice ? parentDevice : m_device;
    return item.mountRoot || (device && item.device != *device);
}

QString WipeBoundary::Refusal(const QString& path, const WipeItem& item,
                              std::optional<dev_t> parentDevice) const {
    if (OutsideVolume(item, parentDevice))
        return skarvel::FormatResString(skarvel::res::IDS_KEPT_OTHER_VOLUME, {path});
    if (!m_bCountNames || !S_ISREG(item.mode) || item.links < 2)
        return {};
    const auto found = m_names.find({item.device, item.inode});
    const bool dosName = (found != m_names.end() && found->second.dosName) || hasDosName(path);
    const std::uint64_t links = item.links - (dosName ? 1 : 0);
    const std::uint64_t inside = found == m_names.end() ? 0 : found->second.paths.size();
    if (links <= 1 || inside >= links)
        return {};
    return skarvel::FormatResString(skarvel::res::IDS_KEPT_HARD_LINK, {path});
}
