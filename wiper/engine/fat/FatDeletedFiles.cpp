/*
 * Builds the deletion list by resolving each full path on its FAT volume, opening each volume at
 * most once per call. The finished list is swapped in under the mutex that ShortPathsOn also
 * takes.
 */
#include "wiper/engine/fat/FatDeletedFiles.h"

#include <memory>

#include "wiper/engine/fat/FatShortPaths.h"

namespace {

// One volume met while registering: its mount point and, when it could be read as FAT, its
// short-path lookup.
struct OpenVolume {
    QString mountPoint;
    std::unique_ptr<FatDevice> device;
    std::unique_ptr<FatVolume> volume;
    std::unique_ptr<FatShortPaths> paths;
};

// True for the mount point itself or a path under it. "/media/a" takes "/media/a/x" but not
// "/media/ab", and a mount point ending in a slash is used as it is.
bool below(const QString& mountPoint, const QString& path) {
    return path == mountPoint ||
           path.startsWith(mountPoint.endsWith(QLatin1Char('/')) ? mountPoint
                                                                 : mountPoint + QLatin1Char('/'));
}

}  // namespace

FatDeletedFiles& FatDeletedFiles::Instance() {
    static FatDeletedFiles list(SystemFatVolumeAccess());
    return list;
}

void FatDeletedFiles::RegisterDeletedFiles(const QStringList& paths) {
    QList<QPair<QString, QByteArray>> found;
    std::vector<OpenVolume> volumes;
    for (const QString& path : paths) {
        OpenVolume* open = nullptr;
        // The deepest already opened volume that holds the path wins, so a volume mounted inside
        // another is matched before its parent.
        for (OpenVolume& v : volumes)
            if (below(v.mountPoint, path) &&
                (open == nullptr || v.mountPoint.size() > open->mountPoint.size()))
                open = &v;
        if (open == nullptr) {
            OpenVolume v;
            QString source;
            QString error;
            // A path on no volume the access finds is dropped, and nothing is recorded for it.
            if (!m_access.Find(path, v.mountPoint, source))
                continue;
            v.device = m_access.OpenForReading(source, error);
            if (v.device) {
                v.volume = std::make_unique<FatVolume>(*v.device);
                // A volume that cannot be read as FAT is still recorded, without a lookup, so
                // later paths on it are skipped without reopening it.
                if (v.volume->Prepare())
                    v.paths = std::make_unique<FatShortPaths>(*v.volume);
            }
            volumes.push_back(std::move(v));
            open = &volumes.back();
        }
        QStringList names;
        QByteArray shortPath;
        if (open->paths && FatShortPaths::NamesBelow(open->mountPoint, path, names) &&
            !names.isEmpty() && open->paths->Resolve(names, shortPath))
            found.append({open->mountPoint, shortPath});
    }
    // The lock covers only the swap; the volumes above were read without it.
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_paths = std::move(found);
}

QList<QByteArray> FatDeletedFiles::ShortPathsOn(const QString& mountPoint) const {
    const std::lock_guard<std::mutex> guard(m_mutex);
    QList<QByteArray> result;
    for (const auto& [mount, shortPath] : m_paths)
        if (mount == mountPoint)
            result << shortPath;
    return result;
}
