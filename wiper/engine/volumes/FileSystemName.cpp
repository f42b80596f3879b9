/*
 * Names the file system under a path. mountOf matches the device numbers that lstat gives against
 * the mount table, and GetFileSystemName probes the source of a FUSE mount. FileSystemNameOf turns
 * the kernel and probed names into "NTFS", "FAT" or the lower-case name. MountPointOf uses the
 * same lookup.
 */
#include "wiper/engine/volumes/FileSystemName.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <optional>
#include <string>

#include "platform/devices/MountInfo.h"
#include "platform/devices/VolumeLabel.h"

namespace {

struct Mount {
    QString mountPoint;
    QString type;
    QString source;
};

// The mount whose device numbers are those of the path's volume (the last such line: a later
// mount hides an earlier one).
std::optional<Mount> mountOf(const QString& path) {
    struct stat info {};
    // lstat: for a symbolic link the link's own volume counts, not its target's.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // The "major:minor" text, such as "8:17", that is compared with each entry's numbers.
    const std::string device =
        std::to_string(major(info.st_dev)) + ':' + std::to_string(minor(info.st_dev));
    std::optional<Mount> found;
    for (const platform::MountEntry& entry : platform::readMountInfo()) {
        if (entry.numbers != device)
            continue;
        const QString mountPoint = QString::fromStdString(entry.mountPoint);
        // Bind mounts of the same volume: the one the path lies under.
        if (!path.startsWith(mountPoint))
            continue;
        // The longest mount point wins; at equal length a later line replaces an earlier one.
        if (found && found->mountPoint.size() > mountPoint.size())
            continue;
        found = Mount{mountPoint, QString::fromStdString(entry.fsType),
                      QString::fromStdString(entry.source)};
    }
    return found;
}

}  // namespace

QString FileSystemNameOf(const QString& kernelType, const QString& probedType) {
    QString type = kernelType.toLower();
    if (type.startsWith(QLatin1String("fuse"))) {
        // A FUSE driver that names no readable source (fusefat) is known by its own name.
        const QString driver = type.section(QLatin1Char('.'), 1);
        if (!probedType.isEmpty())
            type = probedType.toLower();
        else if (driver == QLatin1String("fusefat"))
            type = QStringLiteral("vfat");
        else if (driver == QLatin1String("ntfs-3g") || driver == QLatin1String("lowntfs-3g"))
            type = QStringLiteral("ntfs");
    }
    if (type == QLatin1String("ntfs") || type == QLatin1String("ntfs3"))
        return QStringLiteral("NTFS");
    if (type == QLatin1String("vfat") || type == QLatin1String("msdos") ||
        type == QLatin1String("fat"))
        return QStringLiteral("FAT");
    // Any other name stays lower-case: "EXT4" gives "ext4", and an unknown FUSE type stays as it
    // is, such as "fuse.sshfs".
    return type;
}

QString GetFileSystemName(const QString& path) {
    const std::optional<Mount> mount = mountOf(path);
    if (!mount)
        return {};
    QString probed;
    // Only FUSE mounts are probed; other mounts name their type in the table.
    if (mount->type.startsWith(QLatin1String("fuse")))
        probed = QString::fromStdString(
            platform::probeFileSystemType(QFile::encodeName(mount->source).toStdString()));
    return FileSystemNameOf(mount->type, probed);
}

QString MountPointOf(const QString& path) {
    const std::optional<Mount> mount = mountOf(path);
    return mount ? mount->mountPoint : QString();
}
