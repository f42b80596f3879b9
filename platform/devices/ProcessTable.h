#pragma once
// What the processes of this machine hold open, read from <proc>: who holds a file or device
// open, who works inside a folder, and how a process was started (its program and arguments).
// Processes that vanish while they are read are skipped; what this process may not read (other
// users' processes without root) makes the in-use look a doubt (see lastingHoldersOf).
//
// Any thread.

#include "platform/devices/InUseDoubt.h"
#include "platform/devices/MountInfo.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <unordered_map>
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

// What a descriptor or a memory mapping of a process refers to, as the kernel knows it. A
// descriptor is described by the kernel through <proc>/PID/fd/N (statx with AT_STATX_DONT_SYNC:
// its file system's device number, inode and kind, from what the kernel holds); a mapping by
// its line of <proc>/PID/maps (device number and inode) and, where its kind matters, through
// <proc>/PID/map_files. File systems that would ask a server whatever they are told (9p and
// types the check does not know) are never asked: there a descriptor is known by <proc>/PID/
// fdinfo/N and the mount table of the process's namespace, and its kind stays unknown.
struct HeldObject {
    bool mapped = false;    // a mapping, not a descriptor
    bool writable = false;  // open for writing, or mapped shared and writable
    dev_t fileSystem = 0;
    ino_t inode = 0;
    bool kindKnown = false;  // mode holds the kind
    mode_t mode = 0;
    bool blockDevice = false;
    dev_t rdev = 0;                 // a block device's number
    bool fuseDevice = false;        // /dev/fuse: the process serves FUSE mounts
    long long fuseConnection = -1;  // the connection it serves (fuseConnectionOf), -1 unknown
    std::string name;               // the descriptor's link text, for messages only
};

struct ProcessHolds {
    pid_t pid = 0;
    std::vector<HeldObject> objects;
};

// The objects every process other than this one holds open (and, with mappings, has mapped),
// without how they are open (writable) and their names.
std::vector<ProcessHolds> heldObjects(bool mappings, const std::string& procRoot = "/proc");

// A medium as the kernel knows it: block devices by number, files by file system and inode, and
// the file systems whose every file is part of it (those of its devices).
struct KernelObjects {
    std::vector<dev_t> devices;
    std::vector<std::pair<dev_t, ino_t>> files;
    std::vector<dev_t> fileSystems;
    bool holds(const HeldObject& object) const;
};

// What the mount tables tell of a file system, by its device number: its type, a mount point
// of it, and whether every mount of it forbids device nodes ("nodev").
struct FileSystemFacts {
    std::string type;
    std::string mountPoint;
    bool nodev = true;
};
using FileSystemTable = std::unordered_map<dev_t, FileSystemFacts>;

// The file systems of the mount tables.
FileSystemTable fileSystemTable(const std::vector<MountNamespace>& spaces);

// A process holding part of a medium: open for writing or not, or only mapped. Its name and
// start time are those read while it was seen holding.
struct MediumHolder {
    ProcessInfo process;
    bool writable = false;
    bool mappedOnly = false;
    std::vector<long long> fuseConnections;  // the FUSE mounts it serves (fuseConnectionOf)
};

// The processes other than this one (and those in ignore) holding one of the objects, at one
// look; what could not be read is left out.
std::vector<MediumHolder> holdersOf(const KernelObjects& objects, const std::vector<pid_t>& ignore,
                                    const std::string& procRoot = "/proc");

// The holders of a medium over a wait, and what the looks could not read.
struct HolderWatch {
    std::vector<MediumHolder> holders;
    std::vector<InUseDoubt> doubts;
    // Block devices of the medium that the ignored processes hold open: their exclusive claims
    // may be those processes'.
    std::vector<dev_t> heldByIgnored;
};

// The holders of the objects over `wait`, looked at again and again (a few times a second). A
// writer (a descriptor open for writing, a shared writable mapping) seen at any look counts at
// once. Readers that let go for good (device probes, a program between fork and exec) are waited
// out: nobody holds any of the objects over a quiet spell of 0.6 s (or the whole wait, when
// shorter). Nobody is answered only after such a spell: a writer that lets go for less than that
// now and then is seen. A holder is named only while it still runs (the same start time); one
// that ended holds nothing. A look that could not read part of the machine ends the watch with
// its doubts. Copies of this process's own descriptors (a child between fork and exec) are not
// holders. fileSystems: the mount tables' file systems (read anew when null).
HolderWatch lastingHoldersOf(const KernelObjects& objects, std::chrono::milliseconds wait,
                             const std::vector<pid_t>& ignore,
                             const std::string& procRoot = "/proc",
                             const FileSystemTable* fileSystems = nullptr);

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

// The number the kernel tells in /dev/fuse's fdinfo for the connection of the FUSE mount whose
// file system device is `device`: its superblock's device number in the kernel's own encoding
// (major above bit 20), so the minor alone for a FUSE mount and the block device's whole number
// for fuseblk.
long long fuseConnectionOf(dev_t device);

// The daemons that may serve the FUSE mount with the device numbers `numbers` ("0:53", as the
// mount table writes them): those holding /dev/fuse on its connection (the device number), found
// in one look shared out among a few threads. Where the kernel tells no connection of any
// /dev/fuse descriptor, every FUSE daemon (fuseDaemons).
std::vector<ProcessInfo> fuseDaemonsOf(const std::string& numbers,
                                       const std::string& procRoot = "/proc");

// The regular files and block devices a process holds open, by their descriptors' link texts,
// /dev/null and /dev/fuse left out; where the kernel cannot tell a descriptor's kind without
// asking its file system, every descriptor of a path.
std::vector<std::string> filesHeldBy(pid_t pid, const std::string& procRoot = "/proc");

}  // namespace platform
