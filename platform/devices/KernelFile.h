#pragma once
// Files the kernel makes (/proc, /sys) read whole with plain reads, with the reason when they
// cannot be: the in-use check must tell a file it could not read from an empty one.
//
// Any thread.

#include <string>

namespace platform {

struct KernelFile {
    std::string text;
    int error = 0;  // the system's error number; 0 when the file was read whole
};

// The file at path, or name under the open folder dir.
KernelFile readKernelFile(const std::string& path);
KernelFile readKernelFileAt(int dir, const char* name);

// True for the errors of a process that ended while it was read (its /proc entries are gone).
bool processGoneError(int error);

// True for the errors of a process the kernel does not let this one look at (another user's,
// for a user without root; one outside a sandbox this process runs in): it is not seen, as on a
// system whose /proc hides such processes altogether.
bool walledOffError(int error);

}  // namespace platform
