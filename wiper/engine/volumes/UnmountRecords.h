#pragma once
// Records of the volumes a wipe has unmounted to write them raw (the FAT directory-entry scrub,
// the free-MFT-record pass): one small file in the program's state folder, written before the
// volume is unmounted and removed once it is mounted again. A record still there at the next
// start means the program ended (was killed) while the volume was unmounted: the user is told
// which card it is and how to have it mounted again.
//
// Threads: any; the folder is set once at the start, before any wipe.

#include <QString>
#include <QStringList>

// The folder the records go to (the program's state folder); empty: no records are kept.
void SetUnmountRecordFolder(const QString& folder);

// Writes the record of the volume mounted at mountPoint (its source and file system as the
// removable volumes list them); the record's path, empty when none could be written.
QString WriteUnmountRecord(const QString& mountPoint);
// Removes a record written by WriteUnmountRecord (nothing for an empty path).
void RemoveUnmountRecord(const QString& record);

// Reads and removes every record left in the folder; for each volume that is not mounted at its
// mount point now, what the user is told.
QStringList TakeUnmountRecords();
