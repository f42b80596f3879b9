#include "recovery/app/workfolder.h"

#include "platform/DriveMap.h"
#include "platform/LinuxDeviceNamespace.h"
#include "platform/RawDevice.h"
#include "recovery/engine/devices.h"
#include "recovery/engine/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The file system device of path, or of its nearest existing parent.
std::optional<dev_t> fileSystemOf(const QString& path) {
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (;;) {
        struct stat info {};
        if (::stat(nativePath(current).constData(), &info) == 0)
            return info.st_dev;
        if (current == QLatin1String("/"))
            return std::nullopt;
        current = QFileInfo(current).path();
    }
}

std::optional<dev_t> readDeviceNumber(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> parts = f.readAll().trimmed().split(':');
    if (parts.size() != 2)
        return std::nullopt;
    bool okMajor = false;
    bool okMinor = false;
    const unsigned maj = parts[0].toUInt(&okMajor);
    const unsigned min = parts[1].toUInt(&okMinor);
    if (!okMajor || !okMinor)
        return std::nullopt;
    return makedev(maj, min);
}

// The block devices a device number stands on, as the kernel shows them: the device itself,
// its disk when it is a partition, the devices it is built on (device mapper, md) and theirs,
// and the files behind loop devices.
struct Beneath {
    std::set<dev_t> devices;
    QStringList backingFiles;
};

void collectBeneath(dev_t device, Beneath& out, int depth) {
    if (depth > 16 || !out.devices.insert(device).second)
        return;
    const QString sys =
        QStringLiteral("/sys/dev/block/%1:%2").arg(major(device)).arg(minor(device));
    const QString real = QFileInfo(sys).canonicalFilePath();
    if (real.isEmpty())
        return;
    if (QFileInfo::exists(real + QStringLiteral("/partition"))) {
        if (const auto disk = readDeviceNumber(QFileInfo(real).path() + QStringLiteral("/dev")))
            collectBeneath(*disk, out, depth + 1);
    }
    const QDir slaves(real + QStringLiteral("/slaves"));
    for (const QString& name : slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (const auto slave = readDeviceNumber(slaves.filePath(name) + QStringLiteral("/dev")))
            collectBeneath(*slave, out, depth + 1);
    }
    QFile backing(real + QStringLiteral("/loop/backing_file"));
    if (backing.open(QIODevice::ReadOnly)) {
        const QString file = QString::fromUtf8(backing.readAll().trimmed());
        if (!file.isEmpty())
            out.backingFiles << file;
    }
}

Beneath beneath(dev_t device) {
    Beneath out;
    collectBeneath(device, out, 0);
    return out;
}

bool sameFile(const QString& path, dev_t device, ino_t inode) {
    struct stat info {};
    return ::stat(nativePath(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_dev == device && info.st_ino == inode;
}

// The drive behind a device of the list, when the system's namespace maps it.
const platform::DriveTarget* targetOf(const TDevice& device) {
    const auto* system =
        dynamic_cast<const platform::LinuxDeviceNamespace*>(&platform::deviceNamespace());
    if (system == nullptr)
        return nullptr;
    switch (device.accessKind) {
        case TAccessKind::DriveLetter:
            if (device.driveNumber < 1 || device.driveNumber > 26)
                return nullptr;
            return system->map().letter(static_cast<char>('A' + device.driveNumber - 1));
        case TAccessKind::PhysicalDrive:
            return system->map().physical(device.driveNumber);
        case TAccessKind::ImageFile:
            return nullptr;
    }
    return nullptr;
}

}  // namespace

QString WorkFolderBase() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    const QString base = withoutTrailingSlash(cache) + QStringLiteral("/tembrix");
    const QByteArray native = nativePath(base);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        return {};
    // The folder is this user's own: keep it private also when it was made otherwise.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return base + QLatin1Char('/');
}

QString DefaultWorkFolder() {
    const QString base = WorkFolderBase();
    if (base.isEmpty())
        return {};
    return UniqueFolderName(base, QLatin1String(kWorkFolderStem)) + QLatin1Char('/');
}

bool CreateWorkFolder(const QString& path, QString* error) {
    const QByteArray native = nativePath(withoutTrailingSlash(path));
    auto fail = [&](int code) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    if (native.isEmpty())
        return fail(ENOENT);
    // mkdir never follows a symbolic link in the last part and fails on any existing name.
    if (::mkdir(native.constData(), 0700) != 0)
        return fail(errno);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return fail(errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return fail(EEXIST);
    return true;
}

bool FolderLiesOnTarget(const QString& folder, const platform::DriveTarget& target) {
    const std::optional<dev_t> fileSystem = fileSystemOf(folder);
    if (!fileSystem)
        return false;
    const Beneath under = beneath(*fileSystem);
    if (target.imageFile) {
        for (const QString& file : under.backingFiles)
            if (sameFile(file, static_cast<dev_t>(target.fileDevice),
                         static_cast<ino_t>(target.inode)))
                return true;
        return false;
    }
    return under.devices.count(static_cast<dev_t>(target.rdev)) != 0;
}

bool FolderLiesOnDevice(const QString& folder, const TDevice& device) {
    const platform::DriveTarget* target = targetOf(device);
    return target != nullptr && FolderLiesOnTarget(folder, *target);
}

bool PathIsDeviceSource(const QString& path, const TDevice& device) {
    struct stat info {};
    if (path.isEmpty() || ::stat(nativePath(path).constData(), &info) != 0)
        return false;  // a new file cannot be the source

    if (device.accessKind == TAccessKind::ImageFile) {
        struct stat opened {};
        return device.driveNumber >= 0 && ::fstat(device.driveNumber, &opened) == 0 &&
               S_ISREG(info.st_mode) && info.st_dev == opened.st_dev &&
               info.st_ino == opened.st_ino;
    }

    const platform::DriveTarget* target = targetOf(device);
    if (target == nullptr)
        return false;
    if (target->imageFile)
        return S_ISREG(info.st_mode) && info.st_dev == static_cast<dev_t>(target->fileDevice) &&
               info.st_ino == static_cast<ino_t>(target->inode);

    const dev_t source = static_cast<dev_t>(target->rdev);
    if (S_ISBLK(info.st_mode)) {
        // The node itself, a partition of it, or the disk it is a partition of.
        return beneath(info.st_rdev).devices.count(source) != 0 ||
               beneath(source).devices.count(info.st_rdev) != 0;
    }
    if (S_ISREG(info.st_mode)) {
        // The file behind a loop device that is the source.
        for (const QString& file : beneath(source).backingFiles)
            if (sameFile(file, info.st_dev, info.st_ino))
                return true;
    }
    return false;
}
