#pragma once
// One look at what every process other than this one holds open and has mapped (see HeldObject
// in ProcessTable.h for how each object is known), shared out among a few threads: a desktop
// holds tens of thousands of descriptors. A process that ends while it is read is left out;
// anything else that cannot be read is a doubt of the look.
//
// Any thread.

#include "platform/devices/InUseDoubt.h"
#include "platform/devices/ProcessTable.h"

#include <string>
#include <vector>

namespace platform {

struct LookedProcess {
    ProcessInfo process;  // pid, uid, name and start time, read while it was looked at
    std::vector<HeldObject> objects;
};

struct ProcessLook {
    std::vector<LookedProcess> processes;  // those with an object kept
    std::vector<InUseDoubt> doubts;
};

// The processes under procRoot and what they hold of `objects` (everything when null, without
// how each descriptor is open and its link text; /dev/fuse descriptors always, for the FUSE
// connections they serve); mappings too when `mappings`.
// Descriptors that are copies of this process's own open files of the objects (a child between
// fork and exec) are left out. fileSystems: the file systems of the mount tables.
ProcessLook lookAtProcesses(const std::string& procRoot, const KernelObjects* objects,
                            bool mappings, const FileSystemTable& fileSystems);

// The same for one process (pid 0 when it cannot be read), everything it holds open, no
// mappings.
LookedProcess lookAtProcess(const std::string& procRoot, pid_t pid,
                            const FileSystemTable& fileSystems);

}  // namespace platform
