#pragma once
// Why a look for the users of a medium could not be completed. A look that misses part of the
// machine cannot say "nobody": the answer becomes "cannot tell whether /dev/loop3 is in use:
// <why>", which refuses like a user does. A process that ends while it is read is no doubt: it
// is gone, and holds nothing any more.
//
// Any thread.

#include <sys/types.h>

#include <string>

namespace platform {

struct InUseDoubt {
    enum class What {
        ProcessList,      // the processes under <proc> cannot be listed
        ProcessFiles,     // a process's open files (fd, fdinfo) cannot be read
        ProcessMappings,  // a process's memory mappings cannot be read
        UnaskedFile,      // a process holds a file on a file system that is never asked (it may
                          // wait on a server), on a mount that allows device nodes: whether the
                          // file is a device node of the medium cannot be told
        MountTable,       // the mount table of a process's mount namespace cannot be read
        Swaps,            // the list of active swaps cannot be read
        LoopSilent,       // a loop device does not tell in time which file it reads (the file
                          // system of that file does not answer)
        LoopUnreadable,   // a loop device's status cannot be read
        DeviceNode,       // a device of the medium cannot be opened to try it for exclusive use
        Lease,            // the kernel does not say whether a file is open elsewhere (it gives
                          // no lease on it) and nobody was found
    };
    What what = What::ProcessList;
    pid_t pid = 0;            // the process, where one is concerned
    std::string processName;  // its short name
    std::string path;         // UnaskedFile: the mount point; Loop*, DeviceNode: the node
    std::string fileSystem;   // UnaskedFile: the file-system type
    int error = 0;            // the system's error number, 0 when there is none

    bool operator==(const InUseDoubt&) const = default;
};

// The doubt in words: "the open files of bash (process 812) cannot be read (Permission denied)".
std::string describeDoubt(const InUseDoubt& doubt);

}  // namespace platform
