#pragma once
// Whether a file this process has open is open anywhere else, and by whom, before it is
// destroyed: what another holder writes after the file was overwritten stays on the volume once
// the file is deleted.
//
// The kernel answers whether anyone else has the file open: it grants this descriptor a write
// lease only when no other descriptor or mapping, in any process or in the kernel itself (a loop
// device over the file), is open on the inode, whatever name or mount it was opened by. The
// holders are then found as mediumUsers finds them, by the file's file system and inode, never
// by the text of a path: programs other than this one holding it open or mapped, and what is
// built on it (a loop device over it that is mounted or held). A program that only looks in (a
// thumbnailer, an indexer) is waited out: once it lets go, the lease is asked for again.
//
// On a FUSE file system a hard link is an inode of its own to the kernel, so the lease does not
// see a holder of the file's other names: there a file with more than one link is always looked
// up.
//
// Any thread. Reads the process table, the block catalogue and the mount tables under the roots.

#include "platform/devices/MediumUse.h"

#include <vector>

namespace platform {

struct OpenElsewhere {
    // Another process, or the system, has the file open.
    bool open = false;
    // Who: empty when the kernel tells that it is open elsewhere but nobody holding it can be
    // found (a program of a process table this one cannot see, a file descriptor in flight, a
    // loop device over it that nobody uses).
    std::vector<MediumUser> users;
};

// fd: this process's descriptor of a regular file, open for writing. query.wait: how long a
// holder seen is looked at before it counts (see lastingHoldersOf).
OpenElsewhere openElsewhere(int fd, const MediumUseQuery& query = {});

}  // namespace platform
