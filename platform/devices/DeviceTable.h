#pragma once
// The device table: an INI file that, named by the environment variable TEMBRIX_DEVICE_TABLE,
// replaces every drive of the machine with image files and loop devices, so tests read
// known media through the same drive names the program uses. With the variable set, the drive
// map holds only the table's entries, never a disk of the machine, even when the table cannot
// be read.
//
// Format:
//
//   ; comment (also "#")
//   [D]                      ; a drive letter, A to Z, any case
//   path=/tmp/card.img       ; an image file, or a loop block device (/dev/loopN)
//   media=removable          ; removable, fixed, floppy, cdrom or ramdisk; default fixed
//   sectorSize=512           ; image files only (loop devices report their own);
//                            ; a power of two from 512 to 65536; default 512, cdrom 2048
//
//   [PhysicalDrive128]       ; a physical drive number, 128 to 255 ("\\.\PhysicalDrive0"
//   path=/dev/loop3          ; is number 128)
//
// Keys are matched without regard to case; a relative path is taken from the table's folder.
// An [A] or [B] entry with media=floppy is also physical drive 0 or 1, as a floppy is.
// An image file acts as a whole disk of its media class with its sector size, starting at 0.
//
// Refused, with one line on standard error each, and left out of the map: a path that is
// neither a regular file nor a loop block device (major 7), a path that cannot be examined, an
// unknown section, key or media, a bad sector size, a section given twice, a missing path.

#include "platform/devices/DriveMap.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kDeviceTableVariable = "TEMBRIX_DEVICE_TABLE";

// Reads a table file. An unreadable file gives an empty map and a line on err.
DriveMap loadDeviceTable(const std::string& path, std::ostream& err);

// Builds the map of a table's text; relative paths are taken from baseDir; source names the
// table in messages.
DriveMap parseDeviceTable(std::string_view text, const std::string& baseDir,
                          const std::string& source, std::ostream& err);

}  // namespace platform
