#pragma once
// What a loop device reads, as the kernel knows it (LOOP_GET_STATUS64): the backing file's file
// system and inode, and for a loop over another block device that device's number. A file
// deleted after it was attached keeps its identity; a new file of the same name has another.
//
// The kernel asks the backing file's file system for these, so a loop device whose backing file
// (as sysfs names it) lies on a FUSE, network or overlay mount is asked only when the caller
// allows that mount (it is the medium's own).
//
// Any thread.

#include <sys/types.h>

#include <optional>
#include <string>

namespace platform {

struct LoopBacking {
    dev_t fileSystem = 0;
    ino_t inode = 0;
    dev_t device = 0;  // the backing block device's number; 0 for a file
};

// The backing of the loop device at node; nullopt when it is no loop device, has nothing
// attached, or cannot be opened.
std::optional<LoopBacking> loopBacking(const std::string& node);

}  // namespace platform
