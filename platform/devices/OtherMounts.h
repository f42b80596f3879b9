#pragma once
// Where else a mounted file system is mounted: in this process's mount table and in the table of
// every other mount namespace of the machine (each distinct <proc>/PID/ns/mnt, as mountNamespaces
// of MountInfo.h reads them). Only the tables are read; no mounted file system is asked.
//
// A copy that unmounting ours takes away with it does not count: one in another namespace at the
// same place whose parent receives the unmount from the parent of ours (the peer group of the
// parent, "shared:N" here and "shared:N" or "master:N" there). Every other mount of the file
// system keeps it alive after ours is gone: a bind mount, a mount in a container's or sandbox's
// private namespace.
//
// Any thread.

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform {

struct OtherMount {
    std::string mountPoint;   // as that namespace names it
    pid_t namespacePid = 0;   // a process of that namespace; 0 for this process's own
    std::string processName;  // that process's short name
};

// The other mounts of the file system with the device numbers of the mount table ("0:53") than
// the topmost one at mountPoint in this process's table.
std::vector<OtherMount> otherMountsOf(const std::string& numbers, const std::string& mountPoint,
                                      const std::string& procRoot = "/proc");

// The block device major:minor mounted anywhere: every mount of it, this namespace's included.
std::vector<OtherMount> mountsOfDevice(unsigned major, unsigned minor,
                                       const std::string& procRoot = "/proc");

// "/media/card" for a mount of this namespace; "/media/card (in the mount namespace of
// bwrap, process 812)" for one of another.
std::string describeMount(const OtherMount& mount);

}  // namespace platform
