#include "wiper/engine/FileSystemName.h"

#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <optional>

#include "platform/devices/VolumeLabel.h"

namespace {

struct Mount {
    QString mountPoint;
    QString type;
    QString source;
};

// mountinfo writes space, tab, newline and backslash in fields as octal escapes ("\040").
QString unescape(const QString& field) {
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == QLatin1Char('\\') && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The mount whose device numbers are those of the path's volume (the last such line: a later
// mount hides an earlier one).
std::optional<Mount> mountOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    const QString device = QStringLiteral("%1:%2").arg(major(info.st_dev)).arg(minor(info.st_dev));
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    std::optional<Mount> found;
    // A file of /proc shows size 0: it is read to its end, not up to its size.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(' '));
        const qsizetype separator = fields.indexOf(QStringLiteral("-"));
        if (fields.size() < 5 || separator < 0 || separator + 2 >= fields.size() ||
            fields[2] != device)
            continue;
        const QString mountPoint = unescape(fields[4]);
        // Bind mounts of the same volume: the one the path lies under.
        if (!path.startsWith(mountPoint))
            continue;
        if (found && found->mountPoint.size() > mountPoint.size())
            continue;
        found = Mount{mountPoint, fields[separator + 1], unescape(fields[separator + 2])};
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
    return type;
}

QString GetFileSystemName(const QString& path) {
    const std::optional<Mount> mount = mountOf(path);
    if (!mount)
        return {};
    QString probed;
    if (mount->type.startsWith(QLatin1String("fuse")))
        probed = QString::fromStdString(
            platform::probeFileSystemType(QFile::encodeName(mount->source).toStdString()));
    return FileSystemNameOf(mount->type, probed);
}

QString MountPointOf(const QString& path) {
    const std::optional<Mount> mount = mountOf(path);
    return mount ? mount->mountPoint : QString();
}
