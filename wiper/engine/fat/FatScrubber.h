#pragma once
// The FAT side of a file wipe's metadata clean-up: before the wipe it learns the volume (and
// with it the file-system type) and the folders the wipe removes; after the wipe it clears the
// directory entries the deleted files and folders left behind and removes the registered
// folders. This base clears no entries: it tells the type from the volume's file-system name and
// removes the registered folders (empty once their files are wiped; a folder is registered after
// its subfolders, so registration order removes them), so that no folder the user asked to wipe
// stays; the directory-entry scrubber overrides it.
//
// Threads: the file worker of one wipe at a time.

#include <QString>
#include <QStringList>
#include <functional>

#include "wiper/engine/volumes/FsType.h"

class FatScrubber {
public:
    virtual ~FatScrubber() = default;

    // Learns the volume that holds the folder; fileSystemName is its name as GetFileSystemName
    // gives it. The type found is kept for IsFat and Type.
    virtual FsType Init(const QString& folder, const QString& fileSystemName) {
        (void)folder;
        m_type = FsTypeOfName(fileSystemName);
        m_bWipeAll = false;
        return m_type;
    }
    FsType Type() const { return m_type; }
    bool IsFat() const {
        return m_type == FsType::Fat || m_type == FsType::Fat12 || m_type == FsType::Fat16 ||
               m_type == FsType::Fat32;
    }
    // A folder whose entries are cleared after the wipe (target: the folder of the selection)
    // or that the scrub removes (a wiped folder); false when it cannot be taken.
    virtual bool RegisterFolder(const QString& folder, bool target);
    // Clears the entries of the deleted files and removes the registered folders; false when a
    // folder could not be removed.
    virtual bool Run(const QString& folder);
    // Wipe-all mode: Run clears every deleted entry of every directory of the volume, not only
    // those of the wipe's own files (the free-space wipe sets it after registering its folders;
    // Init resets it).
    virtual void SetWipeAll(bool wipeAll) { m_bWipeAll = wipeAll; }
    bool WipeAll() const { return m_bWipeAll; }
    // Forgets the registered folders.
    virtual void Cleanup() { m_folders.clear(); }
    // Puts what was written on the medium and lets the volume go.
    virtual void CloseVolume() {}

    // The wiped folders registered so far, in registration order.
    const QStringList& Folders() const { return m_folders; }

    // Where Run tells the user what it left undone; empty: a message box of its own.
    void SetProblemSink(std::function<void(const QString&)> sink) {
        m_problemSink = std::move(sink);
    }

protected:
    void TellProblem(const QString& text) const;

    std::function<void(const QString&)> m_problemSink;
    FsType m_type = FsType::Unknown;
    QStringList m_folders;
    bool m_bWipeAll = false;
};
