#pragma once
// What a device reads from, as the file system knows it, and whether a path lies on it. A
// device reads either a block device node (known by its device number; a partition of it or
// the disk it belongs to counts as the same medium) or a file (an image, known by its file
// system and inode). Writing onto the medium being read would destroy what is being recovered.
//
// A folder lies on a medium when the file system that holds it takes its bytes from the
// medium. The sources of a file system are found the way the kernel shows them:
// - its block device, the disk of a partition, the devices a device-mapper or md device is
//   built on (/sys/dev/block/M:m/slaves), and the file behind a loop device
//   (/sys/dev/block/M:m/loop/backing_file), each compared by device and inode, never by name;
// - the source field of its mount (/proc/self/mountinfo) when that names a block device or a
//   file (a FUSE mount of an image names the image there);
// - for a FUSE mount, the files and block devices its daemon holds open: every process with
//   /dev/fuse open whose descriptor serves this mount ("fuse_connection" of the descriptor's
//   fdinfo equals the mount's minor number), or, on kernels that do not name the connection,
//   every process with /dev/fuse open. A daemon's open image is the one thing every FUSE file
//   system of an image has, whatever its source field says (some name only themselves there).
// A folder beside an image file is never the medium: writing there leaves the image as it is.
//
// Threads: any thread may read SystemRoots(); ScopedSystemRoots is for tests, while no other
// thread reads the roots.

#include "platform/devices/ProcessTable.h"

#include <QString>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

struct TMediumIdentity {
    bool blockDevice = false;
    dev_t rdev = 0;        // the block device node's device number
    dev_t fileDevice = 0;  // an image file's file system
    ino_t inode = 0;       // and its inode
};

// Where the kernel's facts are read: the proc and sys file systems. Tests may point them at
// prepared folders for the life of a ScopedSystemRoots.
struct TSystemRoots {
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
};
const TSystemRoots& SystemRoots();
class ScopedSystemRoots {
public:
    explicit ScopedSystemRoots(TSystemRoots roots);
    ~ScopedSystemRoots();
    ScopedSystemRoots(const ScopedSystemRoots&) = delete;
    ScopedSystemRoots& operator=(const ScopedSystemRoots&) = delete;

private:
    TSystemRoots previous_;
};

// The medium an open descriptor reads: the block device it is, or the file (its file system
// and inode); empty for a closed descriptor.
std::optional<TMediumIdentity> MediumIdentityOfDescriptor(int fd);

// True when writing the file described by info would overwrite what the device reads, or
// would write onto the medium being read (the file lies on a file system built on it).
bool OverwritesMedium(const TMediumIdentity& medium, const struct stat& info);

// True when folder (or, while it does not exist yet, its nearest existing parent) lies on a
// file system whose bytes come from the medium.
bool FolderOnMedium(const TMediumIdentity& medium, const QString& folder);

// True when the file system with device number fileSystem (a mount of the mount table) takes
// its bytes from the medium, the kernel's facts read under systemRoots.
bool FileSystemOnMedium(const TMediumIdentity& medium, dev_t fileSystem,
                        const TSystemRoots& systemRoots);
// The same with what the processes hold read before (platform::heldObjects), for asking about
// many file systems at once.
bool FileSystemOnMedium(const TMediumIdentity& medium, dev_t fileSystem,
                        const TSystemRoots& systemRoots,
                        const std::vector<platform::ProcessHolds>& held);

// True when path (links followed) names the medium or a file on it; false for a path that
// does not exist.
bool PathOnMedium(const TMediumIdentity& medium, const QString& path);
