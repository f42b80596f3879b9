#pragma once
// The mount table of this process (<proc>/self/mountinfo): one entry per mount, in the order
// the system lists them (a later mount on the same folder hides an earlier one).
//
// Any thread.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of mountinfo: the device numbers as written ("8:1"), the folder of the file system
// that is mounted ("/" for the whole volume, a subfolder for a bind mount of it), the mount point,
// the file system type and the source, the paths unescaped; the options of the mount ("rw,nosuid")
// and those of the file system ("rw,fmask=0022").
struct MountEntry {
    std::string numbers;
    std::string root;
    std::string mountPoint;
    std::string fsType;
    std::string source;
    std::string mountOptions;
    std::string superOptions;
};

// Mount points and sources escape awkward characters as "\040" (octal); this undoes it.
std::string unescapeOctal(std::string_view s);

// The mounts the system lists, in its order; lines too short to name a source are left out, and
// an unreadable list is empty.
std::vector<MountEntry> readMountInfo(const std::string& procRoot = "/proc");

}  // namespace platform
