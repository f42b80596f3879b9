#pragma once
// What a device reads from, as the file system knows it, and whether a path lies on it. A
// device reads either a block device node (known by its device number; a partition of it or
// the disk it belongs to counts as the same medium) or a file (an image, known by its file
// system and inode). Writing onto the medium being read would destroy what is being recovered.

#include <QString>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

class TDevice;

struct TMediumIdentity {
    bool blockDevice = false;
    dev_t rdev = 0;        // the block device node's device number
    dev_t fileDevice = 0;  // an image file's file system
    ino_t inode = 0;       // and its inode
};

// The medium a device reads; empty when it cannot be found out (a closed image, a device the
// namespace of this system does not map).
std::optional<TMediumIdentity> MediumIdentityOf(const TDevice& device);

// True when writing the file described by info would overwrite what the device reads, or
// would write onto the medium being read.
bool OverwritesMedium(const TMediumIdentity& medium, const struct stat& info);

// True when folder lies on a file system of a block-device medium (the device itself or one
// of its partitions). A folder beside an image file is never the medium: writing there leaves
// the image as it is.
bool FolderOnMedium(const TMediumIdentity& medium, const QString& folder);

// True when path (links followed) names the medium or a file on it; false for a path that
// does not exist.
bool PathOnMedium(const TMediumIdentity& medium, const QString& path);
