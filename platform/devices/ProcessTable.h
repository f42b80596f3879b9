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

// Processes other than this one holding an open descriptor on the object at path: the file by
// its link-free absolute path (a descriptor's link names the file as it was opened; no file
// system is asked, so a busy FUSE mount elsewhere cannot stall the scan), a block device also
// by its device number.
std::vector<ProcessInfo> processesHolding(const std::string& path,
                                          const std::string& procRoot = "/proc");

// The holders of path (as processesHolding) that keep it open: device probes and a program
// between fork and exec hold a device for a moment, so a process counts only if it still holds
// the path at every look over `wait`. Returns at once when nobody holds it, and as soon as every
// holder seen has let go. `ignore` leaves a known holder out.
std::vector<ProcessInfo> lastingHolders(const std::string& path, std::chrono::milliseconds wait,
                                        pid_t ignore = 0, const std::string& procRoot = "/proc");

// The same for several paths at once (a medium's node, its partitions and its image): a process
// counts once, when it holds one of them at every look; those in `ignore` are left out.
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

// The regular files and block devices a process holds open, by their resolved paths, /dev/null
// and /dev/fuse left out.
std::vector<std::string> filesHeldBy(pid_t pid, const std::string& procRoot = "/proc");

}  // namespace platform
