#pragma once
// One scrub of a FAT volume's directories: finds the directories that lead to the registered
// folders (every directory in wipe-all mode), clears in each the entries of deleted files
// (every deleted entry in wipe-all mode) and broken long-name runs, packs the live entries before
// the end mark to the front (those behind it keep their slots) and writes back the directories
// that changed. Children are scrubbed before their parents. The volume's FAT must be loaded; writes
// go through FatVolume, so they reach only a device held exclusively.
//
// Threads: as FatVolume.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <span>

#include "wiper/engine/fat/FatVolume.h"

struct FatScrubRequest {
    // Short paths ("\DCIM\100ABCDE\"), upper case: the registered folders and the target (the
    // top of the wiped tree).
    QList<QByteArray> folders;
    QByteArray target;
    bool wipeAll = false;
    // Short paths of the deleted files and folders on this volume ("\DCIM\IMG_0001.JPG").
    QList<QByteArray> deleted;
};

struct FatScrubResult {
    bool ok = true;
    QString error;              // why the scrub stopped early
    QList<QByteArray> written;  // the directories written, in order
};

namespace fatscrub {

constexpr int kUnchanged = 1;
constexpr int kModified = 4;

// Clears the directory's entries (see the header); deletedNames are the names of deleted files
// of this directory without their first character, upper case ("MG_0001.JPG"). Deleted and free
// entries are cleared wherever they stand, live ones kept wherever they stand. kModified when an
// entry was cleared; the live entries before the end mark are then packed to the front.
int ScrubEntries(std::span<std::uint8_t> directory, const QSet<QByteArray>& deletedNames,
                 bool wipeAll);

FatScrubResult ScrubVolume(FatVolume& volume, const FatScrubRequest& request);

}  // namespace fatscrub
