/*
 * Extends the generic scrubber for FAT. Registered folders are mapped to short paths on the
 * volume. Run then holds the volume, rechecks its consistency and rewrites its folders raw, and
 * removes the emptied folders deepest first, scrubbing again after each level. Problems from Init
 * and registration are joined into the one message Run shows.
 */
#include "wiper/engine/fat/FatDirScrubber.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

#include "wiper/engine/fat/FatConsistency.h"
#include "wiper/engine/fat/FatShortPaths.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

FatDirScrubber::FatDirScrubber(FatVolumeAccess& access, FatDeletedFiles& deleted)
    : m_access(access), m_deleted(deleted) {}

// Clears earlier registrations before the base sets the type. A FAT folder on no removable volume
// leaves the mount point empty, which later skips all raw work.
FsType FatDirScrubber::Init(const QString& folder, const QString& fileSystemName) {
    Cleanup();
    FatScrubber::Init(folder, fileSystemName);
    m_mountPoint.clear();
    m_source.clear();
    if (IsFat() && !m_access.Find(folder, m_mountPoint, m_source))
        m_problems << skarvel::FormatResString(skarvel::res::IDS_FAT_NOT_REMOVABLE, {folder});
    return m_type;
}

bool FatDirScrubber::RegisterFolder(const QString& folder, bool target) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link to a folder is refused.
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (!IsFat())
        return FatScrubber::RegisterFolder(folder, target);
    Folder entry{folder, {}, target};
    if (!m_mountPoint.isEmpty()) {
        QString error;
        QStringList names;
        // Each registration opens the source afresh for reading while the volume stays mounted.
        const std::unique_ptr<FatDevice> device = m_access.OpenForReading(m_source, error);
        if (device) {
            FatVolume volume(*device);
            FatShortPaths paths(volume);
            QByteArray shortPath;
            if (!volume.Prepare()) {
                error = volume.Error();
            } else if (FatShortPaths::NamesBelow(m_mountPoint, folder, names) &&
                       paths.Resolve(names, shortPath)) {
                // A short path always ends in a backslash: \DCIM becomes \DCIM\.
                entry.shortPath = shortPath.endsWith('\\') ? shortPath : shortPath + '\\';
                // What lives in the wiped tree now: the names a wipe may delete, for a wipe
                // whose confirmation handed over no list.
                if (target)
                    paths.TreeBelow(names, m_startTree);
            } else {
                error = volume.Error().isEmpty()
                            ? skarvel::LoadResString(skarvel::res::IDS_FAT_NOT_ON_VOLUME)
                            : volume.Error();
            }
        }
        // The folder stays registered without a short path; it is left out of the scrub, and the
        // reason is kept for Run's message.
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

bool FatDirScrubber::ScrubPass(const FatScrubRequest& request, QString& error,
                               std::optional<QString>& unsafe) {
    // Once the hold is taken, Release below runs on every path.
    std::unique_ptr<FatVolumeAccess::Held> held = m_access.Hold(m_mountPoint, error);
    if (!held)
        return false;
    bool ok = true;
    // The driver may have written for minutes since the volume was checked: the folders are
    // written raw only onto a volume found consistent now, as the driver left it.
    unsafe = FatInconsistency(held->Device());
    if (unsafe) {
        ok = false;
    } else {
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
            // The volume is flushed even after a failed scrub; a flush failure is reported only
            // when the scrub itself succeeded.
            if (!volume.Flush() && ok) {
                error = skarvel::LoadResString(skarvel::res::IDS_FAT_FOLDERS_NOT_STORED);
                ok = false;
            }
        }
    }
    QString releaseError;
    if (!held->Release(releaseError)) {
        // A release failure becomes the error when the pass had none of its own (success, or an
        // unsafe volume). Otherwise it is appended to the scrub or flush error.
        error = ok || unsafe ? releaseError : error + "; " + releaseError;
        ok = false;
    }
    return ok;
}

bool FatDirScrubber::Run(const QString& folder) {
    if (!IsFat())
        return FatScrubber::Run(folder);
    QStringList problems = m_problems;
    bool scrubbed = false;
    // Why the volume was found unsafe to write on before a scrub: then nothing more is written,
    // raw or through the driver.
    std::optional<QString> unsafe;
    FatScrubRequest request;
    request.folders = ShortFolders();
    request.target = m_target;
    request.wipeAll = m_bWipeAll;
    // The raw scrub needs both a volume and a resolved target. It clears the names the
    // confirmation registered on this volume, or, when there were none, the tree found below the
    // target at registration.
    if (!m_mountPoint.isEmpty() && !m_target.isEmpty()) {
        request.deleted = m_deleted.ShortPathsOn(m_mountPoint);
        if (request.deleted.isEmpty())
            request.deleted = m_startTree;
        QString error;
        scrubbed = ScrubPass(request, error, unsafe);
        // An unsafe volume with no error of its own adds nothing here; its reason is shown
        // separately below.
        if (!scrubbed && (!unsafe || !error.isEmpty()))
            problems << error;
    }
    // The emptied folders go level by level, the deepest first; each level leaves entries in
    // the folders above it, which the next scrub clears before those go in turn.
    std::vector<const Folder*> remaining;
    for (const Folder& f : m_registered)
        if (!f.target)
            remaining.push_back(&f);
    while (!remaining.empty() && !unsafe) {
        std::vector<const Folder*> deeper;
        bool removedAny = false;
        for (const Folder* f : remaining) {
            // Only a remaining folder under this one counts; the trailing slash keeps /m/ab from
            // holding back /m/a.
            const bool holdsAnother =
                std::any_of(remaining.begin(), remaining.end(), [&](const Folder* other) {
                    return other->path.startsWith(f->path + QLatin1Char('/'));
                });
            if (holdsAnother) {
                deeper.push_back(f);
            } else if (m_access.RemoveFolder(f->path)) {
                removedAny = true;
            } else {
                problems << skarvel::FormatResString(skarvel::res::IDS_FAT_FOLDER_NOT_REMOVED,
                                                     {f->path});
            }
        }
        // A folder that could not be removed leaves the list. For /m/a, /m/a/b and /m/a/b/c, the
        // rounds remove c, then b, then a.
        remaining = std::move(deeper);
        // A new scrub follows a level only while the last scrub succeeded and some folder was
        // actually removed.
        if (scrubbed && removedAny) {
            QString error;
            scrubbed = ScrubPass(request, error, unsafe);
            if (!scrubbed && (!unsafe || !error.isEmpty()))
                problems << error;
        }
    }
    const QString where = m_mountPoint.isEmpty() ? folder : m_mountPoint;
    // An unsafe volume ends the run; the folders still waiting are listed as kept, ahead of the
    // other problems.
    if (unsafe) {
        QString text =
            skarvel::FormatResString(skarvel::res::IDS_FAT_UNSAFE_BEFORE_CLEANUP, {where, *unsafe});
        QStringList kept;
        for (const Folder* f : remaining)
            kept << f->path;
        if (!kept.isEmpty())
            text += QLatin1Char('\n') + skarvel::FormatResString(skarvel::res::IDS_FAT_FOLDERS_KEPT,
                                                                 {kept.join(QStringLiteral(", "))});
        if (!problems.isEmpty())
            text += QLatin1Char('\n') + problems.join(QLatin1Char('\n'));
        TellProblem(text);
        return false;
    }
    if (problems.isEmpty())
        return true;
    TellProblem(skarvel::FormatResString(skarvel::res::IDS_FAT_NAMES_NOT_ALL_REMOVED,
                                         {where, problems.join(QLatin1Char('\n'))}));
    return false;
}

// Also clears the start tree, so a later wipe without a confirmed list never clears the names of
// an earlier one.
void FatDirScrubber::Cleanup() {
    FatScrubber::Cleanup();
    m_registered.clear();
    m_target.clear();
    m_problems.clear();
    m_startTree.clear();
}
