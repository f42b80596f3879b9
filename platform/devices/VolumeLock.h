#pragma once
// Exclusive raw access to a mounted volume: the lock syncs the volume, unmounts it (waiting until
// a FUSE daemon serving it has exited, so that nothing else writes to its source) and opens the
// source (device node or image file) exclusively for reading and writing. Unlock flushes and
// closes the source and mounts it again where it was, the way it was mounted. Raw writes to a
// volume are made only through a held lock; a refused lock is reported, never ignored.
//
// The steps: the mount at mountPoint is looked up in the mount table; its source is the device
// node or image file it names, or, for a FUSE daemon that names itself ("fusefat"), the file or
// device the daemon holds open. A FUSE mount is locked only when its daemon is a known FUSE
// file-system helper of the system folders run by this user, so that it can be started again the
// way it ran. A source in use by anything but this mount and its daemon (MediumUse.h: another
// mount of it, a loop device over the image mounted elsewhere, a process holding it open) refuses
// the lock, and so does a busy volume (a file or folder open on it) and another mount of the same
// file system (a bind mount of it, a copy in another mount namespace: OtherMounts.h), which would
// keep it alive after the unmount: each named in Error(), the volume left mounted. Then the volume
// is synced and unmounted (as root by the system call; without root rights through udisksctl for
// a device node, fusermount for a FUSE mount), the daemon is waited for until it has exited and
// the source is opened O_RDWR|O_EXCL (a block device held by a mount refuses that; an image file
// is also locked with flock and looked at once more for other holders, without a new wait) and
// flushed, so that what the file system wrote is on the medium before any raw write. When a step
// after the unmount fails (the daemon does not end, the exclusive open is refused: the refusal
// names who claims the device), the volume is mounted again as it was before Lock returns false.
//
// Unlock mounts again: a kernel mount with its type and options (the new type without the old
// options when a format changed it), a FUSE mount by the same helper with the same options and the
// absolute source and mount point (in the background: "-f", "-d" and the options "no_detach" and
// "debug" that keep a daemon in the foreground are left out), or, when the
// file system changed, by the helper for the new one: fusefat ("vfat"), ntfs-3g ("ntfs"),
// mount.exfat-fuse ("exfat"). Without root rights a device node is mounted by udisksctl.
//
// Threads: any one thread at a time per lock object.

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/devices/LockFact.h"
#include "platform/devices/MediumUse.h"

namespace platform {

// Who uses the medium of a mounted volume besides its mount and its FUSE daemon, as facts for a
// caller that puts them in words of its own (VolumeLock::InUse gives them in English).
struct VolumeUse {
    enum class Look {
        Done,           // users holds whoever uses the medium (empty: nobody)
        NoPath,         // the mount point cannot be resolved: detail has the system's words
        NotMounted,     // nothing is mounted there
        SourceUnknown,  // the device or image file of the volume cannot be told
    };
    Look look = Look::Done;
    QString mountPoint;  // resolved where it could be
    QString detail;
    std::string source;  // Done: the device node or image file
    std::vector<MediumUser> users;
};

class VolumeLock {
public:
    VolumeLock() = default;
    // Unlocks a volume still locked.
    ~VolumeLock();
    VolumeLock(const VolumeLock&) = delete;
    VolumeLock& operator=(const VolumeLock&) = delete;

    // Whether the medium of the volume mounted at mountPoint is used by anything but this mount
    // and its FUSE daemon (MediumUse.h), as Lock asks before it unmounts; nothing is unmounted.
    // Empty when nothing else uses it; otherwise the reason, in the words of Error().
    static QString InUse(const QString& mountPoint);
    // The same look as facts.
    static VolumeUse UsersOf(const QString& mountPoint);

    // Locks the volume mounted at mountPoint. False with Error() when any step failed; a volume
    // it had unmounted is mounted again before it returns false.
    bool Lock(const QString& mountPoint);
    // Flushes and closes the source and mounts it again at its mount point (with the file system
    // now on the source, which a format may have changed); false with Error() when a step
    // failed. Unlocking an unlocked lock does nothing and succeeds.
    bool Unlock();

    // Runs a tool that opens the source itself (a mkfs): a block device refuses a second
    // exclusive opener, so its exclusive descriptor is closed while the tool runs (the volume
    // stays unmounted and the tool opens the device exclusively itself) and opened again after;
    // an image file stays held. False with Error() when the tool failed (its own error is the
    // caller's to keep) or the source could not be held again (then the lock is released).
    bool HandOver(const std::function<bool()>& tool);

    // How long Lock waits for the FUSE daemon of an unmounted volume to end (a minute unless
    // set); when it has not ended by then, the volume is mounted again and the lock refused.
    void SetDaemonExitWait(std::chrono::milliseconds wait) { m_daemonExitWait = wait; }

    bool IsLocked() const { return m_fd >= 0; }
    // True while the volume this lock unmounted is not mounted at its mount point: locked, or
    // after a Lock or Unlock that could not mount it again.
    bool LeftUnmounted() const { return m_unmounted && !MountedHere(); }
    // The exclusive descriptor of the source while locked, -1 otherwise.
    int Fd() const { return m_fd; }
    // The device node or image file; the mount point; the file-system type of the mount.
    const QString& Source() const { return m_source; }
    const QString& MountPoint() const { return m_mountPoint; }
    const QString& FileSystemType() const { return m_fsType; }
    // What failed last, with the path and the reason, for the user.
    const QString& Error() const { return m_error; }
    // The same as facts, for words of the caller's own (LockFact.h); empty when nothing failed.
    const std::vector<LockFact>& Failure() const { return m_failure; }

private:
    bool Fail(std::vector<LockFact> failure);
    void SetFailure(std::vector<LockFact> failure);
    bool Unmount();
    bool Remount();
    bool RunHelper(const QString& program, const QStringList& args);
    bool MountedHere() const;
    bool OpenExclusive();

    std::chrono::milliseconds m_daemonExitWait = std::chrono::minutes(1);
    int m_fd = -1;
    bool m_unmounted = false;  // this lock has unmounted the volume (mounted again or not)
    int m_anchorFd = -1;       // keeps a loop device attached while no mount holds it
    bool m_fuse = false;
    bool m_blockSource = false;
    std::pair<quint64, quint64> m_identity;  // device number, or file system and inode
    QString m_probedType;  // the file system on the source when locked ("vfat", "ntfs")
    QString m_mountOptions;
    QString m_superOptions;
    QString m_helper;  // the FUSE helper program (absolute path), empty for a kernel mount
    QStringList m_helperArgs;
    QString m_source;
    QString m_mountPoint;
    QString m_fsType;
    QString m_error;  // m_failure in English
    std::vector<LockFact> m_failure;
};

}  // namespace platform
