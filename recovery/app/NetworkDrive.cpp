/*
 * Decides whether a path lies on a network file system in two steps. First the statfs magic number
 * is compared with a table. When none matches, or statfs fails, the path's device number is looked
 * up in this process's mount table, and that mount's type name is compared with a list. A failing
 * stat ends the check with false.
 */
#include "recovery/app/NetworkDrive.h"

#include "platform/devices/MountInfo.h"

#include <QFile>
#include <array>
#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

// These are compared with the mount table's type by exact equality, so a FUSE subtype must be
// listed whole, as "fuse.sshfs"; a mount typed plain "fuse" matches none of them.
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

// The file-system type of the mount with the device number major:minor in this process's mount
// table (the last such mount wins); empty when none matches.
QString mountTypeOf(unsigned major, unsigned minor) {
    // The key is written in decimal as "major:minor", so device 0 and 53 gives "0:53"; it has to
    // equal the entry's numbers field character for character.
    const std::string device = std::to_string(major) + ':' + std::to_string(minor);
    QString type;
    // The loop never stops early, so when several mounts share one device number the type of the
    // last one listed is the one returned.
    for (const platform::MountEntry& entry : platform::readMountInfo())
        if (entry.numbers == device)
            type = QString::fromStdString(entry.fsType);
    return type;
}

}  // namespace

bool IsNetworkDrive(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct statfs fs {};
    // A failing statfs is not the end: the check falls through to stat and the mount table below.
    if (::statfs(native.constData(), &fs) == 0)
        for (std::uint32_t magic : kNetworkMagics)
            if (static_cast<std::uint32_t>(fs.f_type) == magic)
                return true;

    struct stat info {};
    // When stat fails there is no device number to look up, so the path counts as local.
    if (::stat(native.constData(), &info) != 0)
        return false;
    // major() and minor() from sys/sysmacros.h split st_dev into the two numbers the mount table
    // lists.
    const QString type = mountTypeOf(major(info.st_dev), minor(info.st_dev));
    for (const char* network : kNetworkTypes)
        if (type == QLatin1String(network))
            return true;
    return false;
}
