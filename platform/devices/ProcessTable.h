#pragma once
// What the processes of this machine hold open, read from <proc>: who holds a file or device
// open, who works inside a folder, and how a process was started (its program and arguments).
// Processes that vanish while they are read are skipped; what this process may not read (other
// users' processes without root) is not seen.
//
// Any thread.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct ProcessInfo {
    pid_t pid = 0;
    uid_t uid = 0;
    std::string name;                  // its short name (comm)
    std::string executable;            // the program file it runs, as the system resolves it
    std::string workingFolder;         // its current folder
    std::vector<std::string> argv;     // its arguments, argv[0] first; empty pieces left out
    unsigned long long startTime = 0;  // clock ticks after boot; tells a reused pid apart
};

// Whether an argument of the process names path (absolute and link-free), taken from its
// working folder; compared by the text alone, so no file system is asked.
bool namesPath(const ProcessInfo& process, const std::string& arg, const std::string& path);

// The process; pid 0 when it is gone or cannot be read.
ProcessInfo readProcess(pid_t pid, const std::string& procRoot = "/proc");

// True while the process of that start time still runs (not gone, not a zombie).
bool processAlive(pid_t pid, unsigned long long startTime, const std::string& procRoot = "/proc");

// What a descriptor or a memory mapping of a process refers to, as the kernel knows it: the file
// system (its device number) and inode from <proc>/PID/fdinfo/N and the mount table of the
// process's namespace, or from the mapping's line of <proc>/PID/maps. Attributes are asked of
// local file systems only (ext4, tmpfs, devtmpfs, ...): there a device node tells its device
// number. No FUSE, network or overlay file system is ever asked, so a hung daemon cannot stall
// the look; a device node on one of those is not known as a device.
struct HeldObject {
    bool mapped = false;    // a mapping, not a descriptor
    bool writable = false;  // open for writing, or mapped shared and writable
    dev_t fileSystem = 0;
    ino_t inode = 0;
    mode_t mode = 0;  // its kind, on a local file system; 0 elsewhere
    bool blockDevice = false;
    dev_t rdev = 0;                 // a block device's number
    bool fuseDevice = false;        // /dev/fuse: the process serves FUSE mounts
    long long fuseConnection = -1;  // the connection it serves (the mount's minor), -1 unknown
    std::string name;               // the descriptor's link text, for messages only
};

struct ProcessHolds {
    pid_t pid = 0;
    std::vector<HeldObject> objects;
};

// The objects every process other than this one holds open (and, with mappings, has mapped).
std::vector<ProcessHolds> heldObjects(bool mappings, const std::string& procRoot = "/proc");

// A medium as the kernel knows it: block devices by number, files by file system and inode.
struct KernelObjects {
    std::vector<dev_t> devices;
    std::vector<std::pair<dev_t, ino_t>> files;
    bool holds(const HeldObject& object) const;
};

// A process holding part of a medium: open for writing or not, or only mapped.
struct MediumHolder {
    ProcessInfo process;
    bool writable = false;
    bool mappedOnly = false;
    std::vector<long long> fuseConnections;  // the FUSE mounts it serves (their minor numbers)
};

// The processes other than this one (and those in ignore) holding one of the objects.
std::vector<MediumHolder> holdersOf(const KernelObjects& objects, const std::vector<pid_t>& ignore,
                                    const std::string& procRoot = "/proc");

// The holders of the objects over `wait`, looked at again and again: device probes and a program
// between fork and exec hold a device for a moment, and are waited out when they really let go
// (nobody holds any of the objects over a quiet spell of a quarter second). Otherwise every
// holder seen at any look counts, those that come during the wait as well. Returns at the end
// of the quiet spell when nobody holds them.
std::vector<MediumHolder> lastingHoldersOf(const KernelObjects& objects,
                                           std::chrono::milliseconds wait,
                                           const std::vector<pid_t>& ignore,
                                           const std::string& procRoot = "/proc");

// Processes other than this one holding an open descriptor or a mapping on the object at path:
// a file by its file system and inode (whatever path it was opened by: a hard link, a bind
// mount), a block device by its device number (whatever node it was opened by).
std::vector<ProcessInfo> processesHolding(const std::string& path,
                                          const std::string& procRoot = "/proc");

// The holders of path (as processesHolding) that keep it open, as lastingHoldersOf. `ignore`
// leaves a known holder out.
std::vector<ProcessInfo> lastingHolders(const std::string& path, std::chrono::milliseconds wait,
                                        pid_t ignore = 0, const std::string& procRoot = "/proc");

// The same for several paths at once (a medium's node, its partitions and its image); those in
// `ignore` are left out.
std::vector<ProcessInfo> lastingHolders(const std::vector<std::string>& paths,
                                        std::chrono::milliseconds wait,
                                        const std::vector<pid_t>& ignore,
                                        const std::string& procRoot = "/proc");

// Processes other than this one with a descriptor, current folder or root inside folder (or on
// it).
std::vector<ProcessInfo> processesInside(const std::string& folder,
                                         const std::string& procRoot = "/proc");

// Processes other than this one holding /dev/fuse open: the daemons serving FUSE mounts.
std::vector<ProcessInfo> fuseDaemons(const std::string& procRoot = "/proc");

// The regular files and block devices a process holds open, by their descriptors' link texts,
// /dev/null and /dev/fuse left out; on a FUSE, network or overlay file system (never asked)
// every descriptor of a path.
std::vector<std::string> filesHeldBy(pid_t pid, const std::string& procRoot = "/proc");

}  // namespace platform
