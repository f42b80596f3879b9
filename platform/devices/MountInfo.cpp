/*
 * Reads the kernel's mount tables and answers questions about them by their text alone.
 * parseMountInfo splits a mountinfo text into MountEntry records with unescaped paths.
 * mountNamespaces gathers one table for each distinct mount namespace by walking the numeric
 * entries of procRoot in ascending pid order. This process's namespace is always pushed first,
 * even when its table cannot be read, so callers may take front() without a check. A process list
 * or table that cannot be read becomes an InUseDoubt, except when the process has ended, is walled
 * off, or has no namespace left.
 */
#include "platform/devices/MountInfo.h"

#include "platform/base/FileIo.h"
#include "platform/devices/KernelFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

// The link's text; empty with the error number when it cannot be read.
std::string linkText(const std::string& path, int& error) {
    // A namespace link's text is short. readlink writes no terminating zero, so the string is
    // built from the count n.
    std::array<char, 256> buffer{};
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    // error is set on every call, 0 on success, so mountNamespaces can reuse one variable across
    // calls.
    error = n < 0 ? errno : 0;
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

// comm ends in a newline; this strips it, and any further ones, so a process name can go into a
// sentence.
std::string withoutNewline(std::string text) {
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace

std::string unescapeOctal(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // An escape is a backslash followed by exactly three octal digits. The test i + 3 < size
        // makes sure s[i + 3] exists, so a backslash near the end, as in "a\04", is copied as it
        // stands.
        if (s[i] == '\\' && i + 3 < s.size() &&
            std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        s.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            // Each digit gives three bits: "\040" becomes (0 << 6) | (4 << 3) | 0 = 32, a space.
            out.push_back(static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) |
                                            (s[i + 3] - '0')));
            // Skips the three digits; the loop's ++i then steps past the last one.
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::optional<dev_t> parseDeviceNumbers(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    unsigned maj = 0;
    unsigned min = 0;
    const char* end = text.data() + text.size();
    const auto a = std::from_chars(text.data(), text.data() + colon, maj);
    const auto b = std::from_chars(text.data() + colon + 1, end, min);
    // Each half must be a whole decimal number that fills its side of the colon. "8:17" becomes
    // makedev(8, 17), while "8:", ":5" and "8:17x" give nothing.
    if (a.ec != std::errc() || a.ptr != text.data() + colon || b.ec != std::errc() ||
        b.ptr != end || colon == 0)
        return std::nullopt;
    return makedev(maj, min);
}

bool isFuseType(std::string_view fsType) {
    // substr(0, 5) is harmless on shorter names. "fuse.sshfs" matches by its prefix; "fusectl"
    // does not.
    return fsType == "fuse" || fsType == "fuseblk" || fsType.substr(0, 5) == "fuse.";
}

bool describedByKernel(std::string_view fsType) {
    static constexpr std::array<std::string_view, 31> kDescribed = {
        "proc",       "sysfs",   "devpts",     "cgroup", "cgroup2",      "mqueue",
        "debugfs",    "tracefs", "securityfs", "pstore", "efivarfs",     "bpf",
        "configfs",   "fusectl", "hugetlbfs",  "autofs", "binfmt_misc",  "selinuxfs",
        "rpc_pipefs", "nsfs",    "pipefs",     "sockfs", "anon_inodefs", "rootfs",
        "nfsd",       "nfs",     "nfs4",       "ceph",   "overlay",      "virtiofs",
        "vboxsf"};
    // Local and FUSE types are matched through their own checks, so kDescribed lists only the
    // remaining types.
    return isLocalType(fsType) || isFuseType(fsType) ||
           std::find(kDescribed.begin(), kDescribed.end(), fsType) != kDescribed.end();
}

bool hasMountOption(const MountEntry& entry, std::string_view option) {
    std::string_view options = entry.mountOptions;
    while (!options.empty()) {
        // Options are compared whole between commas. "rw,nodev" yields "rw" and then "nodev", and
        // option "nodev" would not match an item "nodevx".
        const std::size_t comma = std::min(options.find(','), options.size());
        if (options.substr(0, comma) == option)
            return true;
        // The last item has no comma after it, so comma + 1 would run past the size; min stops at
        // the end.
        options.remove_prefix(std::min(comma + 1, options.size()));
    }
    return false;
}

bool isLocalType(std::string_view fsType) {
    static constexpr std::array<std::string_view, 22> kLocal = {
        "ext2",  "ext3",     "ext4",  "xfs",     "btrfs",  "f2fs",    "jfs",   "reiserfs",
        "tmpfs", "devtmpfs", "ramfs", "vfat",    "msdos",  "exfat",   "ntfs3", "iso9660",
        "udf",   "squashfs", "erofs", "hfsplus", "nilfs2", "bcachefs"};
    return std::find(kLocal.begin(), kLocal.end(), fsType) != kLocal.end();
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::vector<std::string_view> fields;
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
    };
    // Lines end at '\n'. When the last line has none, at moves past size and the loop stops. An
    // empty final line has no fields and is skipped by the check below.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        fields.clear();
        // Fields are split on whitespace other than newline. The kernel escapes spaces inside
        // paths, so a path stays one field.
        for (std::size_t i = 0; i < line.size();) {
            if (space(line[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && !space(line[j]))
                ++j;
            fields.push_back(line.substr(i, j - i));
            i = j;
        }
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        // A line needs at least seven fields, a "-" separator, and the type and source after the
        // separator; the file system options may be missing. In "25 1 8:1 / / rw,relatime shared:1
        // - ext4 /dev/sda1 rw" the dash is field 7 and three fields follow it.
        if (fields.size() < 7 || dash == fields.end() || fields.end() - dash < 3)
            continue;
        const auto number = [](std::string_view field) {
            // An id field that does not start with a number leaves -1.
            long long id = -1;
            return std::from_chars(field.data(), field.data() + field.size(), id).ec == std::errc()
                       ? id
                       : -1;
        };
        // Fields 0 to 5 give the ids, the numbers, the root, the mount point and the mount
        // options. The type, the source and the file system options follow the dash, in the order
        // the struct declares them.
        MountEntry entry{std::string(fields[2]),
                         unescapeOctal(fields[3]),
                         unescapeOctal(fields[4]),
                         std::string(*(dash + 1)),
                         unescapeOctal(*(dash + 2)),
                         std::string(fields[5]),
                         fields.end() - dash > 3 ? std::string(*(dash + 3)) : std::string(),
                         number(fields[0]),
                         number(fields[1]),
                         {}};
        // The fields between the mount options and the dash are propagation tags; in the example
        // above, {"shared:1"}.
        if (dash - fields.begin() > 6)
            entry.propagation.assign(fields.begin() + 6, dash);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> readMountInfo(const std::string& procRoot) {
    return parseMountInfo(readKernelText(procRoot + "/self/mountinfo"));
}

// Every pair of entries is compared. Because a namespace's copy of a mount has an id of its own,
// one id found in both tables means one namespace.
bool shareAMount(const std::vector<MountEntry>& a, const std::vector<MountEntry>& b) {
    return std::any_of(a.begin(), a.end(), [&](const MountEntry& x) {
        return std::any_of(b.begin(), b.end(),
                           [&](const MountEntry& y) { return x.mountId == y.mountId; });
    });
}

std::vector<MountNamespace> mountNamespaces(const std::string& procRoot) {
    std::vector<InUseDoubt> doubts;
    return mountNamespaces(procRoot, doubts);
}

std::vector<MountNamespace> mountNamespaces(const std::string& procRoot,
                                            std::vector<InUseDoubt>& doubts) {
    std::vector<MountNamespace> spaces;
    MountNamespace own;
    int error = 0;
    own.id = linkText(procRoot + "/self/ns/mnt", error);
    own.process = ::getpid();
    own.own = true;
    const KernelFile ownTable = readKernelFile(procRoot + "/self/mountinfo");
    if (ownTable.error != 0)
        doubts.push_back({InUseDoubt::What::MountTable,
                          own.process,
                          withoutNewline(readKernelText(procRoot + "/self/comm")),
                          {},
                          {},
                          ownTable.error});
    own.mounts = parseMountInfo(ownTable.text);
    // The entry is pushed even when the table was unreadable, in which case it has no mounts. This
    // keeps this process's namespace at the front of the result.
    spaces.push_back(std::move(own));

    std::vector<pid_t> pids;
    DIR* dir = ::opendir(procRoot.c_str());
    if (dir == nullptr) {
        // Without the process list, only this process's namespace is known; the doubt tells
        // callers that the answer is incomplete.
        doubts.push_back({InUseDoubt::What::ProcessList, 0, {}, {}, {}, errno});
        return spaces;
    }
    for (;;) {
        // readdir returns null both at the end and on error. errno is cleared before each call so
        // the two cases can be told apart.
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (e == nullptr) {
            if (errno != 0)
                doubts.push_back({InUseDoubt::What::ProcessList, 0, {}, {}, {}, errno});
            break;
        }
        pid_t pid = 0;
        const std::string_view name = e->d_name;
        // Only wholly numeric names above 0 count as processes; "self", "." and ".." fail the
        // parse.
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr ==
                name.data() + name.size() &&
            pid > 0)
            pids.push_back(pid);
    }
    ::closedir(dir);
    // In ascending order, the first process met in each namespace is its lowest, and that is the
    // process the namespace is recorded under.
    std::sort(pids.begin(), pids.end());
    for (pid_t pid : pids) {
        const std::string process = procRoot + "/" + std::to_string(pid);
        std::string id = linkText(process + "/ns/mnt", error);
        // The short name is read only when needed: for a doubt, or for a namespace that is kept.
        const auto name = [&] { return withoutNewline(readKernelText(process + "/comm")); };
        // A process that ended (or a zombie, which has no namespace any more) is gone; one
        // the kernel walls off may still show its table, which then tells its namespace.
        if (id.empty() && !walledOffError(error)) {
            if (!processGoneError(error))
                doubts.push_back({InUseDoubt::What::MountTable, pid, name(), {}, {}, error});
            continue;
        }
        // A namespace already recorded, this process's own included, is not read again, so each
        // namespace appears once.
        if (!id.empty() && std::any_of(spaces.begin(), spaces.end(),
                                       [&](const MountNamespace& s) { return s.id == id; }))
            continue;
        const KernelFile table = readKernelFile(process + "/mountinfo");
        // A process with no namespace any more (a zombie, whose link a user other than root may
        // not read) has its table refused with EINVAL: it holds nothing.
        if (table.error != 0) {
            if (!processGoneError(table.error) && !walledOffError(table.error) &&
                table.error != EINVAL)
                doubts.push_back({InUseDoubt::What::MountTable, pid, name(), {}, {}, table.error});
            continue;
        }
        MountNamespace space;
        space.id = id;
        space.process = pid;
        space.processName = name();
        space.mounts = parseMountInfo(table.text);
        // Without its name, a namespace is known by its mounts.
        const auto sameMounts = [&](const MountNamespace& s) {
            return shareAMount(s.mounts, space.mounts);
        };
        // A walled-off process's namespace has no name. It is dropped when it shares a mount id
        // with a namespace already recorded.
        if (id.empty() && std::any_of(spaces.begin(), spaces.end(), sameMounts))
            continue;
        if (!space.mounts.empty())
            spaces.push_back(std::move(space));
    }
    return spaces;
}

const MountEntry* mountHoldingPath(const std::vector<MountEntry>& entries, std::string_view path) {
    // A relative path cannot be placed by its text, so no mount is chosen for it.
    if (path.empty() || path.front() != '/')
        return nullptr;
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : entries) {
        const std::string& point = entry.mountPoint;
        // A mount point holds path only at a folder boundary: "/media/card" holds "/media/card"
        // and "/media/card/x" but not "/media/cards". "/" holds every absolute path.
        const bool holds =
            point == "/" || (path.substr(0, point.size()) == point &&
                             (path.size() == point.size() || path[point.size()] == '/'));
        // The deepest prefix wins. Because of >=, an equally long mount point listed later
        // replaces the earlier one, just as a later mount on the same folder hides an earlier one.
        if (holds && (best == nullptr || point.size() >= best->mountPoint.size()))
            best = &entry;
    }
    return best;
}

}  // namespace platform
