#pragma once
// Whether a FAT volume is consistent enough for a file-system driver to write onto it without
// touching live data: the driver allocates from the FAT, so a FAT that does not describe every
// live file sends new data over them. Read-only: the boot sector's geometry (FatVolume), one or
// two FATs whose copies agree from the first data cluster on, FAT[0] holding the boot sector's
// media byte (FAT[1] is not looked at: drivers keep flags of their own there), every live file and
// folder reachable from the root on a chain inside the volume that is allocated to the end, shared
// with no other and long enough for the file's size, every subfolder beginning with its own "."
// and ".." entries (".." naming the folder that holds it) and no other entry of those names, no
// live entry behind a folder's end mark (fsck.fat lists it, drivers that stop at the mark do not,
// and such a driver writing a new entry over the mark brings it to light), and (FAT32) an FSInfo
// sector whose free count and next free cluster lie inside the volume. Memory: the first FAT, one
// bit per cluster, one folder at a time.
//
// Threads: any; one call at a time per device.

#include <QString>

#include <optional>

#include "wiper/engine/fat/FatDevice.h"
#include "wiper/engine/fat/FatVolumeAccess.h"

// Why the FAT volume on the device is not consistent (a sentence without its final full stop);
// nothing when it is.
std::optional<QString> FatInconsistency(FatDevice& device);

// The same for the volume mounted at mountPoint whose source (device node or image)
// access opens for reading while it stays mounted; what the driver still holds of the volume is
// put on the medium first. The reason also when the source cannot be read.
std::optional<QString> FatSourceInconsistency(const QString& mountPoint, const QString& source,
                                              FatVolumeAccess& access);
// The same for the removable volume that holds path; the reason also when none does.
std::optional<QString> FatVolumeInconsistency(const QString& path, FatVolumeAccess& access);

// What the user is told when nothing is written on the FAT volume at where because of why:
// what was not done (notDone), and what the user can do.
QString FatRefusalText(const QString& where, const QString& why, const QString& notDone);
