#include "recovery/app/NetworkDrive.h"

#include <QFile>
#include <QList>
#include <array>
#include <cstdint>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

constexpr std::array kNetworkTypes = {"nfs",
                                      "nfs4",
                                      "cifs",
                                      "smb3",
                                      "smbfs",
                                      "smb2",
                                      "ncpfs",
                                      "9p",
                                      "ceph",
                                      "glusterfs",
                                      "afs",
                                      "coda",
                                      "davfs",
                                      "lustre",
                                      "fuse.sshfs",
                                      "fuse.rclone",
                                      "fuse.s3fs",
                                      "fuse.glusterfs",
                                      "fuse.gvfsd-fuse"};

// Magic numbers of network file systems (statfs f_type).
constexpr std::array<std::uint32_t, 9> kNetworkMagics = {
    0x6969u,      // NFS
    0xFF534D42u,  // CIFS
    0xFE534D42u,  // SMB2
    0x517Bu,      // SMB
    0x564Cu,      // NCP
    0x01021997u,  // 9P
    0x00C36400u,  // Ceph
    0x5346414Fu,  // AFS
    0x73757245u,  // Coda
};

// The file-system type of the mount with the device number major:minor in a mount table in the
// form of /proc/self/mountinfo (the last such mount wins); empty when none matches.
QString mountTypeOf(const QByteArray& mountInfo, unsigned major, unsigned minor) {
    const QByteArray device = QByteArray::number(major) + ':' + QByteArray::number(minor);
    QString type;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // id parent major:minor root mount-point options [optional fields] - type source ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields.at(2) != device)
            continue;
        const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
        if (separator >= 0 && separator + 1 < fields.size())
            type = QString::fromLatin1(fields.at(separator + 1));
    }
    return type;
}

}  // namespace

bool IsNetworkDrive(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct statfs fs {};
    if (::statfs(native.constData(), &fs) == 0)
        for (std::uint32_t magic : kNetworkMagics)
            if (static_cast<std::uint32_t>(fs.f_type) == magic)
                return true;

    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return false;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QString type = mountTypeOf(table.readAll(), major(info.st_dev), minor(info.st_dev));
    for (const char* network : kNetworkTypes)
        if (type == QLatin1String(network))
            return true;
    return false;
}
