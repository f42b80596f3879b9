#pragma once
// "Is this medium in use, and by whom": the one check made before anything writes onto a medium
// (an erase, a raw wipe under the volume lock). The medium is a block device node or an image
// file. Everything that takes its bytes from it is found as the kernel knows it, never by the
// text of a path: its node and partitions, the image behind its loop device, every loop device
// over that image (by the backing file's device and inode, deleted or not) or over any of
// these devices, stacked loops over each other, and the dm/md devices built on any of them.
// Loops are linked to it by the kernel's identity of their backing files whatever file system
// those lie on (LoopBacking.h: a file system that does not answer holds only a thread of its
// own). The medium is in use when
// - a file system of it is mounted in any mount namespace of the machine (a container's, a
//   sandboxed application's), or a FUSE mount's daemon holds part of it open;
// - a dm or md device is built on it;
// - part of it is active swap (a swap device, or the image as a swap file);
// - a process other than this one holds part of it open (by whatever node, hard link or bind
//   mount it opened it, on whatever file system the node lies), or a file on one of its file
//   systems, or has any of these mapped in memory: a writer seen at any look counts, a reader
//   that lets go for good within the wait (a device probe) is waited out (see
//   lastingHoldersOf);
// - the kernel refuses one of its block devices an exclusive open (ExclusiveUse.h): mounted,
//   also lazily unmounted and still alive, or held exclusively, even when nobody can be named.
// The answer names every user: "in use by fusefat (process 812)", "/dev/loop3p1 is mounted on
// /media/card in the mount namespace of process 812 (bash)", "/dev/loop5 is active swap",
// "/dev/loop6 is mounted or held by the system". A look that cannot be completed (a process or
// a mount table that cannot be read, a loop device that does not tell what it reads) is a doubt:
// with nobody named, the answer is "cannot tell whether /dev/loop3 is in use: <why>", never
// "nobody". No file system but the kernel's own is asked while looking (see ProcessTable.h).
//
// Any thread. Reads the block catalogue, the mount tables and the processes under the roots.

#include "platform/devices/BlockCatalogue.h"
#include "platform/devices/ProcessTable.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct MediumUser {
    enum class Kind {
        Process,  // a program holding part of the medium open or mapped
        Mount,    // a file system of it mounted
        Holder,   // a dm/md device built on it
        Swap,     // part of it is active swap
        Claimed,  // the kernel refuses an exclusive open of one of its devices, nobody named
        Doubt,    // part of the machine could not be looked at
    };
    // How a process uses it.
    enum class Use { Reads, Writes, Mapped };
    Kind kind = Kind::Process;
    ProcessInfo process;     // Process: the holder
    Use use = Use::Reads;    // Process
    std::string source;      // Mount: the mount's source as its table names it; Holder,
                             // Claimed: its node; Swap: the swap device or file as /proc/swaps
                             // names it
    std::string mountPoint;  // Mount
    // Mount: the process whose mount namespace it is in, when that is not this process's (0 and
    // empty for this process's own namespace).
    pid_t namespaceProcess = 0;
    std::string namespaceProcessName;
    InUseDoubt doubt;  // Doubt: what could not be looked at
};

// True when the users say for certain that the medium is in use (someone named, or a device
// claimed); false when there are none or only doubts.
bool certainlyInUse(const std::vector<MediumUser>& users);

struct MediumUseQuery {
    std::chrono::milliseconds wait{2000};
    // Users the caller knows of and has in hand: the daemon and the mount of the volume it is
    // locking (mounts of this process's namespace by their device numbers as the mount table
    // writes them, "0:53"; the same file system mounted in another namespace still counts).
    std::vector<pid_t> ignoreProcesses;
    std::vector<std::string> ignoreMounts;
    CatalogueRoots roots;
};

// The users of the medium at path (a block device node or an image file, links followed); empty
// when nobody uses it or path names neither; doubts when the look could not be completed.
std::vector<MediumUser> mediumUsers(const std::string& path, const MediumUseQuery& query = {});

// The same for what the descriptor of this process is open on (a block device or a regular
// file), known by the descriptor alone: no path is looked up.
std::vector<MediumUser> openFileUsers(int fd, const MediumUseQuery& query = {});

// The answer in words, starting with path: "/dev/loop3 is in use by fusefat (process 812)",
// "/dev/loop3 is in use: /dev/loop3p1 is mounted on /media/card"; empty when nobody uses it.
std::string mediumInUse(const std::string& path, const MediumUseQuery& query = {});

// The same for the block device major:minor of the catalogue, named by its node there; empty
// when the catalogue does not list it.
std::string deviceInUse(unsigned major, unsigned minor, const MediumUseQuery& query = {});
// The same with a catalogue scanned just before (of query.roots).
std::string deviceInUse(const std::vector<BlockDevice>& catalogue, unsigned major, unsigned minor,
                        const MediumUseQuery& query = {});

// The users as words: the processes ("in use by NAME (process N), ...", "NAME (process N,
// mapped in memory)"), the dm/md devices, the swaps ("/dev/loop5 is active swap"), the mounts
// ("... is mounted on /x in the mount namespace of process 812 (bash)") and the claimed devices
// ("/dev/loop6 is mounted or held by the system"), joined by "; ". With doubts only: "cannot
// tell whether PATH is in use: " and the doubts (InUseDoubt.h), joined by "; ".
std::string describeUsers(const std::string& path, const std::vector<MediumUser>& users);

// The users of the block device major:minor of the catalogue (of query.roots), for callers that
// put them in words of their own; empty when the catalogue does not list it.
std::vector<MediumUser> deviceUsers(const std::vector<BlockDevice>& catalogue, unsigned major,
                                    unsigned minor, const MediumUseQuery& query = {});

}  // namespace platform
