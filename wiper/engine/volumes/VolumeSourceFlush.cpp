#include "wiper/engine/volumes/VolumeSourceFlush.h"

#include <QFile>

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/devices/MountInfo.h"
#include "platform/devices/RemovableVolumes.h"

namespace {

// Whether the mount holding path (the longest mount point it lies below) is served by a FUSE
// daemon.
bool onFuseMount(const std::string& path) {
    const platform::MountEntry* best = nullptr;
    const std::vector<platform::MountEntry> mounts = platform::readMountInfo();
    for (const platform::MountEntry& entry : mounts) {
        const std::string& point = entry.mountPoint;
        const bool below = path == point || point == "/" ||
                           (path.size() > point.size() &&
                            path.compare(0, point.size(), point) == 0 && path[point.size()] == '/');
        if (below && (best == nullptr || point.size() >= best->mountPoint.size()))
            best = &entry;
    }
    return best != nullptr && best->fsType.rfind("fuse", 0) == 0;
}

}  // namespace

std::function<bool()> VolumeSourceFlushFor(const QString& path, const std::string& source) {
    if (source.empty() || !onFuseMount(QFile::encodeName(path).toStdString()))
        return {};
    // Opened for each flush and closed again: a descriptor kept open would count as a holder of
    // the medium when the volume is locked for the clean-up.
    return [source] {
        const platform::FileHandle fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        return fd.get() >= 0 && ::fsync(fd.get()) == 0;
    };
}

std::function<bool()> VolumeSourceFlushFor(const QString& path) {
    const std::string native = QFile::encodeName(path).toStdString();
    if (!onFuseMount(native))
        return {};
    const platform::RemovableVolumes volumes = platform::RemovableVolumes::current();
    const platform::RemovableVolume* volume = volumes.volumeOf(native);
    return volume == nullptr ? std::function<bool()>() : VolumeSourceFlushFor(path, volume->source);
}
