/*
 * Finds the size of a volume from its file system through QStorageInfo. When the file system
 * reports a total of zero, it falls back to the size of the removable volume's medium, taken from
 * a regular file's stat size or a block device's ioctl.
 */
#include "wiper/engine/volumes/VolumeCapacity.h"

#include <QFile>
#include <QStorageInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

#include "platform/base/FileIo.h"
#include "platform/devices/RemovableVolumes.h"

std::optional<std::uint64_t> MediumBytesOf(const std::string& source) {
    struct stat info {};
    // stat follows symbolic links, so a link to a device node is measured as the node itself.
    if (::stat(source.c_str(), &info) != 0)
        return std::nullopt;
    if (S_ISREG(info.st_mode))
        return static_cast<std::uint64_t>(info.st_size);
    if (!S_ISBLK(info.st_mode))
        return std::nullopt;
    const platform::FileHandle fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    std::uint64_t bytes = 0;
    // BLKGETSIZE64 gives the device's size in bytes; a node that cannot be opened or asked gives
    // nothing.
    if (fd.get() < 0 || ::ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0)
        return std::nullopt;
    return bytes;
}

std::optional<std::uint64_t> VolumeTotalBytes(const QString& target) {
    if (target.isEmpty())
        return std::nullopt;
    const QStorageInfo volume(target);
    // A negative total counts as unknown; only a total of zero is handed on to the medium.
    if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() < 0)
        return std::nullopt;
    if (volume.bytesTotal() == 0)
        return VolumeMediumBytes(target);
    return static_cast<std::uint64_t>(volume.bytesTotal());
}

std::optional<std::uint64_t> VolumeMediumBytes(const QString& target) {
    if (target.isEmpty())
        return std::nullopt;
    const platform::RemovableVolumes volumes = platform::RemovableVolumes::current();
    const platform::RemovableVolume* volume =
        volumes.volumeOf(QFile::encodeName(target).toStdString());
    if (volume == nullptr)
        return std::nullopt;
    return MediumBytesOf(volume->source);
}
