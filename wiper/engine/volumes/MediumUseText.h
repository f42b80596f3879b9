#pragma once
// Who uses a medium, in the program's language: the facts of the platform's one look
// (platform/devices/MediumUse.h, VolumeLock) put in the strings of the language in force, in the
// shape of the platform's own English answer ("/dev/loop3 is in use by fusefat (process 812)",
// "/dev/loop3 is in use: /dev/loop3p1 is mounted on /media/card", "cannot tell whether
// /dev/loop3 is in use: <why>").
//
// Any thread (string lookups only, besides the look VolumeInUseText makes).

#include <QString>

#include <vector>

#include "platform/devices/LockFact.h"
#include "platform/devices/MediumUse.h"

namespace platform {
class VolumeLock;
}

// The users of what subject names (a node, an image file, "it" for a file) in words; empty when
// there are none.
QString MediumUsersText(const QString& subject, const std::vector<platform::MediumUser>& users);

// The same for a file: the subject is the file itself.
QString FileUsersText(const std::vector<platform::MediumUser>& users);

// Whether the medium of the volume mounted at mountPoint is used by anything but this mount and
// its FUSE daemon (platform::VolumeLock::UsersOf), in words ending with a full stop; empty when
// nothing else uses it.
QString VolumeInUseText(const QString& mountPoint);

// One fact of why a volume lock failed (platform/devices/LockFact.h) in the program's words; a
// failure, its facts one after the other, as VolumeLock::Error() has them in English.
QString LockFactText(const platform::LockFact& fact);
QString LockFailureText(const std::vector<platform::LockFact>& facts);

// Why the lock of a volume failed, or why it could not be given back, in the program's words.
QString VolumeLockErrorText(const platform::VolumeLock& lock);
