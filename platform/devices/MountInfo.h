#pragma once
// The mount tables of this machine: this process's (<proc>/self/mountinfo) and one for every
// mount namespace a process lives in (a container, a sandboxed application, a private
// namespace made with unshare), each entry in the order the system lists them (a later mount on
// the same folder hides an earlier one).
//
// Any thread. Only proc files are read; no mounted file system is asked.

#include "platform/devices/InUseDoubt.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One line of mountinfo: the device numbers as written ("8:1"), the folder of the file system
// that is mounted ("/" for the whole volume, a subfolder for a bind mount of it), the mount point,
// the file system type and the source, the paths unescaped; the options of the mount ("rw,nosuid")
// and those of the file system ("rw,fmask=0022"); the mount's id, which the descriptors of the
// files on it name (mnt_id of <proc>/PID/fdinfo/N), the id of the mount it sits on, and its
// propagation ("shared:3", "master:5": the peer groups it sends mounts to and takes them from).
struct MountEntry {
    std::string numbers;
    std::string root;
    std::string mountPoint;
    std::string fsType;
    std::string source;
    std::string mountOptions;
    std::string superOptions;
    long long mountId = -1;
    long long parentId = -1;
    std::vector<std::string> propagation;
};

// A mount namespace: its kernel name ("mnt:[4026531840]"), the lowest process in it with its
// short name, and its mounts. `own` marks this process's namespace.
struct MountNamespace {
    std::string id;
    pid_t process = 0;
    std::string processName;
    bool own = false;
    std::vector<MountEntry> mounts;
};

// Mount points and sources escape awkward characters as "\040" (octal); this undoes it.
std::string unescapeOctal(std::string_view s);

// "8:17" as mountinfo writes a device number.
std::optional<dev_t> parseDeviceNumbers(std::string_view text);

// FUSE file systems ("fuse", "fuseblk", "fuse.sshfs"): asking one may wait on its daemon.
bool isFuseType(std::string_view fsType);

// File systems of local disks and memory whose files may be asked for their attributes without
// waiting on anything but the kernel (ext4, tmpfs, devtmpfs, ...); not FUSE, network or
// overlay file systems.
bool isLocalType(std::string_view fsType);

// File systems whose files the kernel describes (statx with AT_STATX_DONT_SYNC through a
// process's descriptor) from what it already holds, without waiting on a daemon, a server or a
// disk: the local ones, the kernel's own (proc, sysfs, devpts, cgroup2, ...), FUSE, NFS, Ceph
// and overlay. Not SMB, which asks its server once what it holds is stale, nor 9p and the like,
// which ask their server whatever they are told, nor a type this list does not know.
bool describedByKernel(std::string_view fsType);

// Whether the mount's own options (not those of its file system) hold option ("nodev").
bool hasMountOption(const MountEntry& entry, std::string_view option);

// The entries of a mountinfo text; lines too short to name a source are left out.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// The mounts this process sees, in the system's order; an unreadable list is empty.
std::vector<MountEntry> readMountInfo(const std::string& procRoot = "/proc");

// Whether two tables of mounts are of one namespace: a mount belongs to one namespace only (its
// copy in another has an id of its own), so one id in common says so, even when mounts came and
// went between the two reads. For namespaces whose name the kernel does not show us.
bool shareAMount(const std::vector<MountEntry>& a, const std::vector<MountEntry>& b);

// Every mount namespace of the processes under procRoot, this process's first.
std::vector<MountNamespace> mountNamespaces(const std::string& procRoot = "/proc");
// The same, with what could not be read in doubts: the process list, a namespace's table (a
// process that ended meanwhile is no doubt; its namespace is left out).
std::vector<MountNamespace> mountNamespaces(const std::string& procRoot,
                                            std::vector<InUseDoubt>& doubts);

// The mount among entries whose mount point holds path, judged by the text of path alone (the
// deepest mount point that is a folder prefix of it, the last listed of equals); nullptr when
// path is not absolute. Only for choosing whether a path may be asked about at all.
const MountEntry* mountHoldingPath(const std::vector<MountEntry>& entries, std::string_view path);

}  // namespace platform
