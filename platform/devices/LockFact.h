#pragma once
// Why a volume lock failed, as facts for a caller that puts them in words of its own: each fact
// is one sentence or clause of the failure with the paths, names, numbers and system words it
// names; the facts it lists (the places of a mount, the processes in a volume, who claims a
// device) or its cause (the failure of a helper program) are its parts. EnglishText gives them
// in the words of VolumeLock::Error().
//
// Any thread.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "platform/devices/MediumUse.h"

namespace platform {

struct LockFact {
    // In the comments: the English words, %1... the arguments in order, then the parts.
    enum class Kind {
        AlreadyLocked,         // "%1: the volume is locked already."
        SystemError,           // "%1: %2" (a path and the system's words)
        NotMounted,            // "%1 is not a mounted volume."
        DaemonNotFound,        // "%1: the program serving this volume cannot be found, ..."
        SourceUnknown,         // "%1: the device or image file of this volume cannot be told; ..."
        NotDeviceOrImage,      // "%1 is neither a device nor an image file."
        NotWritableDevice,     // "%1 is not a device this program may write to."
        HoldsSystem,           // "%1 holds the running system; it is never written to."
        UnknownHelper,         // "%1 is served by %2, which this program does not start again; ..."
        UnrepeatableHelper,    // "%1 is served by %2 started in a way this program cannot repeat;
                               // ..."
        AlsoMounted,           // "%1 is also mounted at <places>; the volume is left mounted."
        Place,                 // "%1" (a mount point)
        PlaceInNamespace,      // "%1 (in the mount namespace of %2, process %3)"
        InUseLeftMounted,      // "<users>; the volume is left mounted."
        InUse,                 // "<users>."
        Busy,                  // "%1 is in use (a file or folder on it is open); ..."
        BusyBy,                // "%1 is in use by <processes>; the volume is left mounted."
        Process,               // "%1 (process %2)"
        NotUnmounted,          // "%1 could not be unmounted: %2" (system words or the helper part)
        DaemonDidNotEnd,       // "%1: %2 (process %3) serving the volume did not end after ..."
        MountedAgain,          // "The volume was mounted again."
        InUseBySystem,         // "%1 is in use by the system: <claims>."
        MountedAtClaim,        // "mounted at <place>"
        SwapClaim,             // "used as swap"
        HolderClaim,           // "held by /dev/%1"
        OpenInClaim,           // "open in <processes>"
        UnnamedClaim,          // "claimed by the kernel for a use it does not name"
        Changed,               // "%1 changed while it was being locked."
        Flocked,               // "%1 is locked by another program."
        NotLocked,             // "%1: the volume is not locked."
        NotInstalled,          // "%1 is not installed."
        NoRoomForOutput,       // "%1 could not be started: no room for its output."
        NotStarted,            // "%1 could not be started: %2"
        DidNotFinish,          // "%1 did not finish."
        HelperFailed,          // "%1 failed."
        HelperFailedSaying,    // "%1 failed: %2"
        NotMountedAgainAt,     // "%1 could not be mounted again at %2: %3" (system words or part)
        NotMountedAgain,       // "%1 could not be mounted again: <helper part>"
        NoMounterFor,          // "%1 could not be mounted again at %2: no program here mounts ..."
        NoMounterNone,         // the same with "none found" for the file system
        NotMountedAgainPlain,  // "%1 could not be mounted again at %2."
        NotFlushed,            // "%1 could not be flushed: %2"
        NotClosed,             // "%1 could not be closed: %2"
    };
    static constexpr int kKinds = static_cast<int>(Kind::NotClosed) + 1;

    Kind kind = Kind::SystemError;
    QStringList args;
    std::vector<LockFact> parts;
    // InUse, InUseLeftMounted: the medium and who uses it.
    std::string source;
    std::vector<MediumUser> users;
};

// A fact without parts.
LockFact lockFact(LockFact::Kind kind, QStringList args = {});
// A fact with parts.
LockFact lockFact(LockFact::Kind kind, QStringList args, std::vector<LockFact> parts);

// The English words of one fact; of a failure, its facts one after the other.
QString englishText(const LockFact& fact);
QString englishText(const std::vector<LockFact>& facts);

// The text with %1... filled in one pass (an argument's own "%2" stays as it is).
QString fillPlaces(const QString& text, const QStringList& args);

}  // namespace platform
