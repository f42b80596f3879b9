#pragma once
// The files and folders of the last confirmed deletion, as short paths on their FAT volumes:
// the confirmation registers them while they still exist (their short names are read from the
// volume), and the directory-entry scrubber later clears the deleted entries bearing those
// names. Paths on no FAT removable volume are left out.
//
// Threads: RegisterDeletedFiles on the GUI thread before a wipe's worker starts; ShortPathsOn
// from that worker. The list is guarded, so any thread may call either.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <mutex>

#include "wiper/engine/DeletedFilesRegister.h"
#include "wiper/engine/fat/FatVolumeAccess.h"

class FatDeletedFiles : public DeletedFilesRegister {
public:
    explicit FatDeletedFiles(FatVolumeAccess& access) : m_access(access) {}
    // The program's list, over the system's volumes.
    static FatDeletedFiles& Instance();

    // Replaces the list with the short paths of these (full paths, in order).
    void RegisterDeletedFiles(const QStringList& paths) override;
    // The short paths registered on the volume mounted there ("\DCIM\IMG_0001.JPG").
    QList<QByteArray> ShortPathsOn(const QString& mountPoint) const;

private:
    FatVolumeAccess& m_access;
    mutable std::mutex m_mutex;
    QList<QPair<QString, QByteArray>> m_paths;  // mount point, short path
};
