#include "recovery/engine/MediumIdentity.h"

#include "platform/LinuxDeviceNamespace.h"
#include "platform/RawDevice.h"
#include "recovery/engine/devices.h"

#include <QFile>
#include <QFileInfo>

#include <sys/sysmacros.h>

namespace {

TMediumIdentity identityOfStat(const struct stat& info) {
    TMediumIdentity id;
    if (S_ISBLK(info.st_mode)) {
        id.blockDevice = true;
        id.rdev = info.st_rdev;
    } else {
        id.fileDevice = info.st_dev;
        id.inode = info.st_ino;
    }
    return id;
}

bool statPath(const QString& path, struct stat& info) {
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// The whole disk a partition belongs to (the device itself for a whole disk).
dev_t wholeDiskOf(dev_t device) {
    const QString sys =
        QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device));
    if (!QFileInfo::exists(sys + QStringLiteral("/partition")))
        return device;
    QFile parent(QFileInfo(QFileInfo(sys).canonicalFilePath()).path() + QStringLiteral("/dev"));
    if (!parent.open(QIODevice::ReadOnly))
        return device;
    const QList<QByteArray> parts = parent.readAll().trimmed().split(':');
    if (parts.size() != 2)
        return device;
    return makedev(parts[0].toUInt(), parts[1].toUInt());
}

}  // namespace

std::optional<TMediumIdentity> MediumIdentityOf(const TDevice& device) {
    if (device.accessKind == TAccessKind::ImageFile) {
        struct stat info {};
        if (device.driveNumber < 0 || ::fstat(device.driveNumber, &info) != 0)
            return std::nullopt;
        return identityOfStat(info);
    }
    // Drive letters and physical drives: the node or image file the system's map names.
    auto* system = dynamic_cast<platform::LinuxDeviceNamespace*>(&platform::deviceNamespace());
    if (system == nullptr)
        return std::nullopt;
    const platform::DriveTarget* target =
        device.accessKind == TAccessKind::DriveLetter
            ? system->map().letter(static_cast<char>('A' + device.driveNumber - 1))
            : system->map().physical(device.driveNumber);
    if (target == nullptr)
        return std::nullopt;
    TMediumIdentity id;
    if (target->imageFile) {
        id.fileDevice = static_cast<dev_t>(target->fileDevice);
        id.inode = static_cast<ino_t>(target->inode);
    } else {
        id.blockDevice = true;
        id.rdev = static_cast<dev_t>(target->rdev);
    }
    return id;
}

bool OverwritesMedium(const TMediumIdentity& medium, const struct stat& info) {
    if (medium.blockDevice) {
        if (S_ISBLK(info.st_mode))
            return info.st_rdev == medium.rdev || wholeDiskOf(info.st_rdev) == medium.rdev;
        return info.st_dev == medium.rdev || wholeDiskOf(info.st_dev) == medium.rdev;
    }
    return !S_ISBLK(info.st_mode) && info.st_dev == medium.fileDevice &&
           info.st_ino == medium.inode;
}

bool FolderOnMedium(const TMediumIdentity& medium, const QString& folder) {
    // A folder is never a block device node: this is the file-system test alone.
    struct stat info {};
    return medium.blockDevice && statPath(folder, info) && OverwritesMedium(medium, info);
}

bool PathOnMedium(const TMediumIdentity& medium, const QString& path) {
    struct stat info {};
    return statPath(path, info) && OverwritesMedium(medium, info);
}
