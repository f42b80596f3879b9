#pragma once
// "Is this medium in use, and by whom": the one check made before anything writes onto a medium
// (an erase, a raw wipe under the volume lock). The medium is a block device node or an image
// file; it is in use when
// - a mounted file system takes its bytes from it: a kernel mount of the node, of one of its
//   partitions or of a dm/md device built on it; a FUSE mount whose daemon holds the node, a
//   partition, the image or a loop device over the image open (found by the daemon's open files
//   and its /dev/fuse connection, never by its arguments or the mount table's source text); a
//   mount of a loop device's backing file or of another loop device over the same file;
// - a dm or md device is built on it (or on one of its partitions);
// - a process other than this one holds the node, one of its partitions, the image or another
//   loop device over it open, in any mode, for longer than a device probe does (the holders
//   seen at the first look are watched for `wait`; those that let go do not count).
// The answer names every user: "in use by fusefat (process 812)", "/dev/loop3p1 is mounted on
// /media/card".
//
// Any thread. Reads the block catalogue, the mount table and the processes under the roots.

#include "platform/devices/BlockCatalogue.h"
#include "platform/devices/ProcessTable.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace platform {

struct MediumUser {
    enum class Kind { Process, Mount, Holder };
    Kind kind = Kind::Process;
    ProcessInfo process;     // Process: the holder
    std::string source;      // Mount: the mount's source as the table names it; Holder: its node
    std::string mountPoint;  // Mount
};

struct MediumUseQuery {
    std::chrono::milliseconds wait{2000};
    // Users the caller knows of and has in hand: the daemon and the mount of the volume it is
    // locking (mounts by their device numbers as the mount table writes them, "0:53").
    std::vector<pid_t> ignoreProcesses;
    std::vector<std::string> ignoreMounts;
    CatalogueRoots roots;
};

// The users of the medium at path (a block device node or an image file, links followed); empty
// when nobody uses it or path names neither.
std::vector<MediumUser> mediumUsers(const std::string& path, const MediumUseQuery& query = {});

// The answer in words, starting with path: "/dev/loop3 is in use by fusefat (process 812)",
// "/dev/loop3 is in use: /dev/loop3p1 is mounted on /media/card"; empty when nobody uses it.
std::string mediumInUse(const std::string& path, const MediumUseQuery& query = {});

// The same for the block device major:minor of the catalogue, named by its node there; empty
// when the catalogue does not list it.
std::string deviceInUse(unsigned major, unsigned minor, const MediumUseQuery& query = {});
// The same with a catalogue scanned just before (of query.roots).
std::string deviceInUse(const std::vector<BlockDevice>& catalogue, unsigned major, unsigned minor,
                        const MediumUseQuery& query = {});

// The users as words: the processes ("in use by NAME (process N), ..."), the dm/md devices and
// the mounts, joined by "; ".
std::string describeUsers(const std::string& path, const std::vector<MediumUser>& users);

// The users of the block device major:minor of the catalogue (of query.roots), for callers that
// put them in words of their own; empty when the catalogue does not list it.
std::vector<MediumUser> deviceUsers(const std::vector<BlockDevice>& catalogue, unsigned major,
                                    unsigned minor, const MediumUseQuery& query = {});

}  // namespace platform
