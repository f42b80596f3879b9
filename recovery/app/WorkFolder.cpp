#include "recovery/app/WorkFolder.h"

#include "platform/base/PathText.h"
#include "platform/base/SystemErrorText.h"
#include "platform/devices/DriveMap.h"
#include "recovery/engine/MediumIdentity.h"
#include "recovery/engine/PrivateFolder.h"
#include "recovery/engine/TranslateText.h"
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

}  // namespace

QString WorkFolderBasePath() {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    return platform::withoutTrailingSlash(cache) + QStringLiteral("/tembrix/");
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
    const platform::FileHandle baseFd(
        ::open(platform::nativePath(platform::withoutTrailingSlash(base)).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (baseFd.get() < 0)
        return fail(platform::systemErrorText(errno));
    const QString prefix = platform::withoutTrailingSlash(base) + QLatin1Char('/');
    int lastError = EEXIST;
    for (int n = 0; n < kWorkFolderNumbers; ++n) {
        const QByteArray name = kWorkFolderStem + QByteArray::number(n);
        // mkdir fails on every existing name (a link included), so the folder is always new.
        if (::mkdirat(baseFd.get(), name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            lastError = errno;
            break;
        }
        platform::FileHandle fd(::openat(baseFd.get(), name.constData(),
                                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat opened {};
        struct stat named {};
        // The name must still be the folder made here, owned by this user, and nobody may hold
        // its mark (a clean-up that met it between mkdirat and openat); else the next name. A
        // file system that cannot lock folders leaves it unmarked: the clean-up, which cannot
        // lock there either, never offers such a folder.
        if (fd.get() >= 0 && ::fstat(fd.get(), &opened) == 0 && S_ISDIR(opened.st_mode) &&
            opened.st_uid == ::geteuid() && (MarkFolderInUse(fd.get()) || errno != EWOULDBLOCK) &&
            ::fstatat(baseFd.get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            return std::unique_ptr<TWorkFolder>(new TWorkFolder(
                prefix + QString::fromLatin1(name) + QLatin1Char('/'), std::move(fd)));
        }
    }
    return fail(platform::systemErrorText(lastError));
}

TWorkFolder::~TWorkFolder() = default;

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
