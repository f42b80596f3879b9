#pragma once
// The FAT directory-entry scrubber: after a wipe it clears what the directories of a FAT volume
// still keep of the deleted files (their short entries and long-name runs; in wipe-all mode
// every deleted entry of every directory), removes broken long-name runs, packs each changed
// directory and writes it back, and removes the folders the wipe emptied. Directories are read
// and written raw on the volume's source while the volume is held exclusively (unmounted); the
// folders are removed through the mounted file system, the deepest first, and after each level
// the directories are scrubbed once more, so that the removed folders' own entries go too. Each
// time the volume is held it is checked for consistency again (the driver wrote onto it since the
// wipe began); one found unsafe gets no more writes at all, the folders stay, and the user is told
// why. A volume that cannot be held, a damaged boot sector or FAT, a broken or looping chain, a
// folder that stays: the user is told what was not done, and nothing is written after the failure.
//
// Threads: the worker of one wipe at a time.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

#include "wiper/engine/fat/FatDeletedFiles.h"
#include "wiper/engine/fat/FatEntryScrub.h"
#include "wiper/engine/fat/FatScrubber.h"
#include "wiper/engine/fat/FatVolumeAccess.h"

class FatDirScrubber : public FatScrubber {
public:
    // The volumes and the deleted-files list are borrowed.
    explicit FatDirScrubber(FatVolumeAccess& access = SystemFatVolumeAccess(),
                            FatDeletedFiles& deleted = FatDeletedFiles::Instance());

    FsType Init(const QString& folder, const QString& fileSystemName) override;
    // Takes the folder's short path from the volume while it still exists (and for the target,
    // the short paths of everything in its tree); false (and nothing registered) when the folder
    // does not exist.
    bool RegisterFolder(const QString& folder, bool target) override;
    // Scrubs the volume and removes the registered folders other than the target; false when
    // something was left undone (the user was told).
    bool Run(const QString& folder) override;
    void Cleanup() override;

    // The registered folders' short paths and the target's (for tests and the free-space wipe).
    QList<QByteArray> ShortFolders() const;
    const QByteArray& ShortTarget() const { return m_target; }

private:
    struct Folder {
        QString path;
        QByteArray shortPath;  // empty when it could not be read from the volume
        bool target = false;
    };
    // One pass under the volume lock, on a volume checked consistent once it is held; false
    // with the reason in error, or in unsafe when the check found the volume unsafe to write on
    // (then nothing was written).
    bool ScrubPass(const FatScrubRequest& request, QString& error, std::optional<QString>& unsafe);

    FatVolumeAccess& m_access;
    FatDeletedFiles& m_deleted;
    QString m_mountPoint;
    QString m_source;
    std::vector<Folder> m_registered;
    QByteArray m_target;
    QStringList m_problems;  // met while registering, told at Run
    // The files and folders in the target's tree when it was registered: the deleted names to
    // clear when no deleted-files list was registered for the volume.
    QList<QByteArray> m_startTree;
};
