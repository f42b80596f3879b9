#pragma once
// A FUSE daemon in a made-up proc folder, as the kernel shows one: its status line, its
// descriptors of the image it serves and of /dev/fuse (links, and fdinfo with the mount id and
// inode the in-use look goes by), and its mount table: the given lines plus the local mounts
// those descriptors lie on.

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace testsupport {

// The connection the kernel names in /dev/fuse's fdinfo for a FUSE mount whose file system
// device is `device`: that number in the kernel's encoding (major above bit 20).
inline QString kernelFuseConnection(dev_t device) {
    return QString::number((static_cast<unsigned long long>(major(device)) << 20) | minor(device));
}

// fuseInfo: further fdinfo lines of the /dev/fuse descriptor ("fuse_connection:\t45\n").
inline bool writeFakeFuseDaemon(const QString& proc, int pid, const QString& image,
                                const QString& mountinfo, const QString& fuseInfo) {
    struct stat imageInfo {};
    struct stat fuseNode {};
    if (::stat(QFile::encodeName(image).constData(), &imageInfo) != 0 ||
        ::stat("/dev/fuse", &fuseNode) != 0)
        return false;
    const QString dir = proc + "/" + QString::number(pid);
    if (!QDir().mkpath(dir + "/fd") || !QDir().mkpath(dir + "/fdinfo"))
        return false;
    const auto write = [](const QString& path, const QString& text) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
    };
    const QString table = mountinfo +
                          QStringLiteral("9046 1 %1:%2 / / rw - ext4 /dev/root rw\n")
                              .arg(major(imageInfo.st_dev))
                              .arg(minor(imageInfo.st_dev)) +
                          QStringLiteral("9047 1 %1:%2 / /dev rw - devtmpfs udev rw\n")
                              .arg(major(fuseNode.st_dev))
                              .arg(minor(fuseNode.st_dev));
    return write(dir + "/mountinfo", table) &&
           write(dir + "/stat", QStringLiteral("%1 (fakefuse) S 1 %1 %1 0 -1 4194560 0 0 0 0 0 "
                                               "0 0 0 20 0 1 0 4321 0 0\n")
                                    .arg(pid)) &&
           QFile::link(image, dir + "/fd/3") && QFile::link("/dev/fuse", dir + "/fd/4") &&
           write(dir + "/fdinfo/3",
                 QStringLiteral("pos:\t0\nflags:\t0100002\nmnt_id:\t9046\nino:\t%1\n")
                     .arg(imageInfo.st_ino)) &&
           write(dir + "/fdinfo/4",
                 QStringLiteral("pos:\t0\nflags:\t0100002\nmnt_id:\t9047\nino:\t%1\n")
                         .arg(fuseNode.st_ino) +
                     fuseInfo);
}

}  // namespace testsupport
