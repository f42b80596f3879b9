#include "wiper/engine/VolumeCapacity.h"

#include <QStorageInfo>

// An empty target gives nothing without asking; a volume that is invalid, not ready, or reports a
// negative total gives nothing too.
std::optional<std::uint64_t> VolumeTotalBytes(const QString& target) {
    if (target.isEmpty())
        return std::nullopt;
    const QStorageInfo volume(target);
    if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(volume.bytesTotal());
}
