#include "recovery/engine/PrivateFolder.h"
#include "recovery/engine/TranslateText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

bool MakePrivateFolder(const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    auto failErrno = [&](int code) { return fail(QString::fromLocal8Bit(std::strerror(code))); };
    QString clean = QDir::cleanPath(path);
    if (clean.isEmpty() || !clean.startsWith(QLatin1Char('/')))
        return fail(TranslateText(QStringLiteral("The folder is not an absolute path.")));
    const QString parent = QFileInfo(clean).path();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return fail(TranslateText(QStringLiteral("Its parent folder cannot be created.")));
    const QByteArray native = QFile::encodeName(clean);
    // mkdir never follows a symbolic link in the last part.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return failErrno(errno);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return failErrno(errno);
    if (S_ISLNK(info.st_mode))
        return fail(TranslateText(QStringLiteral("The folder is a symbolic link.")));
    if (!S_ISDIR(info.st_mode))
        return fail(TranslateText(QStringLiteral("It is not a folder.")));
    if (info.st_uid != ::geteuid())
        return fail(TranslateText(QStringLiteral("The folder belongs to another user.")));
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return failErrno(errno);
    return true;
}
