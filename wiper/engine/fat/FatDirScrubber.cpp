#include "wiper/engine/fat/FatDirScrubber.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

#include "wiper/engine/fat/FatShortPaths.h"

FatDirScrubber::FatDirScrubber(FatVolumeAccess& access, FatDeletedFiles& deleted)
    : m_access(access), m_deleted(deleted) {}

FsType FatDirScrubber::Init(const QString& folder, const QString& fileSystemName) {
    Cleanup();
    FatScrubber::Init(folder, fileSystemName);
    m_mountPoint.clear();
    m_source.clear();
    if (IsFat() && !m_access.Find(folder, m_mountPoint, m_source))
        m_problems << QStringLiteral("%1 lies on no removable volume").arg(folder);
    return m_type;
}

bool FatDirScrubber::RegisterFolder(const QString& folder, bool target) {
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (!IsFat())
        return FatScrubber::RegisterFolder(folder, target);
    Folder entry{folder, {}, target};
    if (!m_mountPoint.isEmpty()) {
        QString error;
        QStringList names;
        const std::unique_ptr<FatDevice> device = m_access.OpenForReading(m_source, error);
        if (device) {
            FatVolume volume(*device);
            FatShortPaths paths(volume);
            QByteArray shortPath;
            if (!volume.Prepare()) {
                error = volume.Error();
            } else if (FatShortPaths::NamesBelow(m_mountPoint, folder, names) &&
                       paths.Resolve(names, shortPath)) {
                entry.shortPath = shortPath.endsWith('\\') ? shortPath : shortPath + '\\';
                // What lives in the wiped tree now: the names a wipe may delete, for a wipe
                // whose confirmation handed over no list.
                if (target)
                    paths.TreeBelow(names, m_startTree);
            } else {
                error = volume.Error().isEmpty() ? QStringLiteral("not found on the volume")
                                                 : volume.Error();
            }
        }
        if (entry.shortPath.isEmpty())
            m_problems << QStringLiteral("%1: %2").arg(folder, error);
    }
    if (target)
        m_target = entry.shortPath;
    else
        m_folders << folder;
    m_registered.push_back(std::move(entry));
    return true;
}

QList<QByteArray> FatDirScrubber::ShortFolders() const {
    QList<QByteArray> folders;
    for (const Folder& f : m_registered)
        if (!f.shortPath.isEmpty())
            folders << f.shortPath;
    return folders;
}

bool FatDirScrubber::ScrubPass(const FatScrubRequest& request, QString& error) {
    std::unique_ptr<FatVolumeAccess::Held> held = m_access.Hold(m_mountPoint, error);
    if (!held)
        return false;
    bool ok = true;
    FatVolume volume(held->Device());
    if (!volume.Prepare()) {
        error = volume.Error();
        ok = false;
    } else {
        m_type = volume.Type();
        const FatScrubResult result = fatscrub::ScrubVolume(volume, request);
        if (!result.ok) {
            error = result.error;
            ok = false;
        }
        if (!volume.Flush() && ok) {
            error = QStringLiteral("the written folders cannot be put on the medium");
            ok = false;
        }
    }
    QString releaseError;
    if (!held->Release(releaseError)) {
        error = ok ? releaseError : error + "; " + releaseError;
        ok = false;
    }
    return ok;
}

bool FatDirScrubber::Run(const QString& folder) {
    if (!IsFat())
        return FatScrubber::Run(folder);
    QStringList problems = m_problems;
    bool scrubbed = false;
    FatScrubRequest request;
    request.folders = ShortFolders();
    request.target = m_target;
    request.wipeAll = m_bWipeAll;
    if (!m_mountPoint.isEmpty() && !m_target.isEmpty()) {
        request.deleted = m_deleted.ShortPathsOn(m_mountPoint);
        if (request.deleted.isEmpty())
            request.deleted = m_startTree;
        QString error;
        scrubbed = ScrubPass(request, error);
        if (!scrubbed)
            problems << error;
    }
    // The emptied folders go level by level, the deepest first; each level leaves entries in
    // the folders above it, which the next scrub clears before those go in turn.
    std::vector<const Folder*> remaining;
    for (const Folder& f : m_registered)
        if (!f.target)
            remaining.push_back(&f);
    while (!remaining.empty()) {
        std::vector<const Folder*> deeper;
        bool removedAny = false;
        for (const Folder* f : remaining) {
            const bool holdsAnother =
                std::any_of(remaining.begin(), remaining.end(), [&](const Folder* other) {
                    return other->path.startsWith(f->path + QLatin1Char('/'));
                });
            if (holdsAnother) {
                deeper.push_back(f);
            } else if (m_access.RemoveFolder(f->path)) {
                removedAny = true;
            } else {
                problems << QStringLiteral("the folder %1 could not be removed").arg(f->path);
            }
        }
        remaining = std::move(deeper);
        if (scrubbed && removedAny) {
            QString error;
            scrubbed = ScrubPass(request, error);
            if (!scrubbed)
                problems << error;
        }
    }
    if (problems.isEmpty())
        return true;
    TellProblem(
        QStringLiteral("The names of the deleted files on %1 could not all be "
                       "removed:\n%2")
            .arg(m_mountPoint.isEmpty() ? folder : m_mountPoint, problems.join(QLatin1Char('\n'))));
    return false;
}

void FatDirScrubber::Cleanup() {
    FatScrubber::Cleanup();
    m_registered.clear();
    m_target.clear();
    m_problems.clear();
    m_startTree.clear();
}
