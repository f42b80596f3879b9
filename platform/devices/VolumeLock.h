#pragma once
// Exclusive raw access to a mounted volume: the lock syncs the volume, unmounts it (waiting until
// a FUSE daemon serving it has exited, so that nothing else writes to its source) and opens the
// source (device node or image file) exclusively for reading and writing. Unlock flushes and
// closes the source and mounts it again where it was, the way it was mounted. Raw writes to a
// volume are made only through a held lock; a refused lock is reported, never ignored.
//
// Threads: any one thread at a time per lock object.

#include <QString>

namespace platform {

class VolumeLock {
public:
    VolumeLock() = default;
    // Unlocks a volume still locked.
    ~VolumeLock();
    VolumeLock(const VolumeLock&) = delete;
    VolumeLock& operator=(const VolumeLock&) = delete;

    // Locks the volume mounted at mountPoint. False with Error() when any step failed; a volume
    // it had unmounted is mounted again before it returns false.
    bool Lock(const QString& mountPoint);
    // Flushes and closes the source and mounts it again at its mount point (with the file system
    // now on the source, which a format may have changed); false with Error() when a step
    // failed. Unlocking an unlocked lock does nothing and succeeds.
    bool Unlock();

    bool IsLocked() const { return m_fd >= 0; }
    // The exclusive descriptor of the source while locked, -1 otherwise.
    int Fd() const { return m_fd; }
    // The device node or image file; the mount point; the file-system type of the mount.
    const QString& Source() const { return m_source; }
    const QString& MountPoint() const { return m_mountPoint; }
    const QString& FileSystemType() const { return m_fsType; }
    // What failed last, with the path and the reason, for the user.
    const QString& Error() const { return m_error; }

private:
    int m_fd = -1;
    QString m_source;
    QString m_mountPoint;
    QString m_fsType;
    QString m_error;
};

}  // namespace platform
