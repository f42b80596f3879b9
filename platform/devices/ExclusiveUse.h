#pragma once
// Whether the kernel lets this process have a block device to itself for a moment: it refuses
// an exclusive open (O_EXCL) while a file system of the device is mounted anywhere, also one
// unmounted lazily that is still alive, while it is active swap, while a dm, md or loop setup
// claims it, and while any program holds it exclusively; a refusal counts even when nobody can
// be named. The device is opened by its number through the device folder (<dev>/block/M:m, or
// its node there), never through a path another file system serves, and the node opened must be
// that device. It is closed again at once.
//
// Any thread.

#include <sys/types.h>

#include <string>

namespace platform {

struct ExclusiveTry {
    enum class Result {
        Free,     // the exclusive open was granted
        Claimed,  // refused: something has it (EBUSY)
        Empty,    // no medium in the drive, or nothing attached to the loop device
        Failed,   // no node of the device opens (error says why)
    };
    Result result = Result::Failed;
    int error = 0;
};

// Tries the block device `device`, whose node the block catalogue names `node`, under the device
// folder devRoot.
ExclusiveTry tryExclusiveOpen(dev_t device, const std::string& node, const std::string& devRoot);

}  // namespace platform
