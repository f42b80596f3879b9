#include "recovery/app/workfolder.h"
#include "recovery/engine/TranslateText.h"

#include "platform/devices/DriveMap.h"
#include "recovery/engine/MediumIdentity.h"
#include "recovery/engine/PrivateFolder.h"
#include "recovery/engine/helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folder names tried by TWorkFolder::Create, as the names offered for clean-up.
constexpr int kWorkFolderNumbers = 10000;

QByteArray nativePath(const QString& path) {
    return QFile::encodeName(path);
}

QString withoutTrailingSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString errorText(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

}  // namespace

QString WorkFolderBasePath() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    return withoutTrailingSlash(cache) + QStringLiteral("/tembrix/");
}

QString WorkFolderBase(QString* error) {
    const QString base = WorkFolderBasePath();
    if (base.isEmpty()) {
        if (error)
            *error = TranslateText(QStringLiteral("The system names no cache folder."));
        return {};
    }
    return MakePrivateFolder(base, error) ? base : QString();
}

QString DefaultWorkFolder() {
    const QString base = WorkFolderBase();
    if (base.isEmpty())
        return {};
    const QString name = UniqueFolderName(base, QLatin1String(kWorkFolderStem));
    return name == base ? QString() : name + QLatin1Char('/');
}

bool MarkFolderInUse(int fd) {
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

std::unique_ptr<TWorkFolder> TWorkFolder::Create(const QString& base, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return std::unique_ptr<TWorkFolder>();
    };
    if (base.isEmpty())
        return fail(TranslateText(QStringLiteral("There is no folder for the work folder.")));
    const int baseFd = ::open(nativePath(withoutTrailingSlash(base)).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0)
        return fail(errorText(errno));
    const QString prefix = withoutTrailingSlash(base) + QLatin1Char('/');
    int lastError = EEXIST;
    for (int n = 0; n < kWorkFolderNumbers; ++n) {
        const QByteArray name = kWorkFolderStem + QByteArray::number(n);
        // mkdir fails on every existing name (a link included), so the folder is always new.
        if (::mkdirat(baseFd, name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            lastError = errno;
            break;
        }
        const int fd =
            ::openat(baseFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat opened {};
        struct stat named {};
        // The name must still be the folder made here, owned by this user, and nobody may hold
        // its mark (a clean-up that met it between the two steps); else the next name. A file
        // system that cannot lock folders leaves it unmarked: the clean-up, which cannot lock
        // there either, never offers such a folder.
        if (fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISDIR(opened.st_mode) &&
            opened.st_uid == ::geteuid() && (MarkFolderInUse(fd) || errno != EWOULDBLOCK) &&
            ::fstatat(baseFd, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            ::close(baseFd);
            return std::unique_ptr<TWorkFolder>(
                new TWorkFolder(prefix + QString::fromLatin1(name) + QLatin1Char('/'), fd));
        }
        if (fd >= 0)
            ::close(fd);
    }
    ::close(baseFd);
    return fail(errorText(lastError));
}

TWorkFolder::~TWorkFolder() {
    ::close(fd_);
}

bool FolderLiesOnTarget(const QString& folder, const platform::DriveTarget& target) {
    TMediumIdentity medium;
    medium.blockDevice = !target.imageFile;
    medium.rdev = static_cast<dev_t>(target.rdev);
    medium.fileDevice = static_cast<dev_t>(target.fileDevice);
    medium.inode = static_cast<ino_t>(target.inode);
    return FolderOnMedium(medium, folder);
}

bool FolderLiesOnDevice(const QString& folder, const TDevice& device) {
    const std::optional<TMediumIdentity> medium = MediumIdentityOf(device);
    return medium && FolderOnMedium(*medium, folder);
}

bool PathIsDeviceSource(const QString& path, const TDevice& device) {
    const std::optional<TMediumIdentity> medium = MediumIdentityOf(device);
    return medium && PathOnMedium(*medium, path);
}
