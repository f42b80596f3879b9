#pragma once
// How the FAT scrubber reaches a mounted volume: which volume holds a path (its mount point and
// source), reading its source while it stays mounted, holding it exclusively for writes (the
// volume lock: unmounted, its source opened by us alone; let go = mounted again), and removing a
// folder through the mounted file system. The system's access takes the mounted removable
// volumes (platform::RemovableVolumes) and platform::VolumeLock; tests give image files.
//
// Threads: one thread at a time per object.

#include <QString>

#include <memory>

#include "wiper/engine/fat/FatDevice.h"

class FatVolumeAccess {
public:
    // A volume held exclusively; its device writes to the source until Release.
    class Held {
    public:
        virtual ~Held() = default;
        virtual FatDevice& Device() = 0;
        // Lets the volume go (flushed, mounted again); false with the reason in error.
        virtual bool Release(QString& error) = 0;
    };

    virtual ~FatVolumeAccess() = default;
    // The mount point and source of the removable volume that holds path; false when none does.
    virtual bool Find(const QString& path, QString& mountPoint, QString& source) = 0;
    // The source for reading while the volume stays mounted; nullptr with the reason in error.
    virtual std::unique_ptr<FatDevice> OpenForReading(const QString& source, QString& error) = 0;
    // Holds the volume mounted at mountPoint; nullptr with the reason in error.
    virtual std::unique_ptr<Held> Hold(const QString& mountPoint, QString& error) = 0;
    // Removes an empty folder of a mounted volume (never through a link); false when it stays.
    virtual bool RemoveFolder(const QString& path) = 0;
};

// The access of this machine; process-wide, any thread (it keeps no state).
FatVolumeAccess& SystemFatVolumeAccess();
