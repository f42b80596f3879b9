/*
 * Reads the process table under a proc root to find which other processes hold files, block
 * devices or whole file systems open or mapped, which work inside a folder, and which serve FUSE
 * connections. For medium holders, paths become KernelObjects through stat, holdersAt filters one
 * lookAtProcesses pass against them, addHolder merges what several looks saw, and stillRunning
 * drops any holder whose stat start time no longer matches the one read when it was seen, so a
 * reused pid is never named. lastingHoldersOf repeats such looks 300 ms apart until a writer or a
 * doubt appears, a quiet spell passes, or the wait runs out. processesWithDescriptor serves the
 * simpler scans that test each descriptor's link text.
 */
#include "platform/devices/ProcessTable.h"

#include "platform/base/FileIo.h"

#include "platform/devices/MountInfo.h"
#include "platform/devices/ProcessLook.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace platform {
namespace fs = std::filesystem;

namespace {

// Only names made of digits alone and under ten characters are taken, so entries such as "self"
// are skipped and std::stol cannot overflow; an unreadable root gives an empty list.
std::vector<pid_t> listPids(const std::string& procRoot) {
    std::vector<pid_t> pids;
    DIR* dir = ::opendir(procRoot.c_str());
    if (dir == nullptr)
        return pids;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos &&
            name.size() < 10)
            pids.push_back(static_cast<pid_t>(std::stol(std::string(name))));
    }
    ::closedir(dir);
    return pids;
}

// An unreadable link (process gone, no permission) yields an empty string, which callers then
// compare like any other text.
std::string linkTarget(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.string();
}

// Fields of <proc>/<pid>/stat after the name in brackets (which may hold spaces): state first.
std::vector<std::string> statFields(pid_t pid, const std::string& procRoot) {
    const std::string text = readKernelText(procRoot + "/" + std::to_string(pid) + "/stat");
    // The last ')' is searched because the bracketed name may itself hold ')': for "12 (a) b) S 1
    // ..." the fields start at " S 1", so fields[0] is the state and fields[19] is the 22nd stat
    // field, the start time.
    const auto close = text.rfind(')');
    std::vector<std::string> fields;
    // A vanished or unreadable stat file has no ')', so the empty result reads as a gone process
    // to every caller.
    if (close == std::string::npos)
        return fields;
    std::istringstream in(text.substr(close + 1));
    for (std::string f; in >> f;)
        fields.push_back(f);
    return fields;
}

// Processes other than this one of which one descriptor satisfies the test.
std::vector<ProcessInfo> processesWithDescriptor(
    const std::string& procRoot, const std::function<bool(const fs::path& fd)>& test,
    const std::function<bool(const fs::path& process)>& alsoHolds = {}) {
    std::vector<ProcessInfo> found;
    // This process is left out, so its own descriptors on the object never count it as a holder.
    const pid_t self = ::getpid();
    for (pid_t pid : listPids(procRoot)) {
        if (pid == self)
            continue;
        const fs::path process = fs::path(procRoot) / std::to_string(pid);
        // alsoHolds is asked first, so a process matched by its folders never has its fd directory
        // walked; the walk stops at the first match or the first error (another user's fd
        // directory, a process that just ended).
        bool holds = alsoHolds && alsoHolds(process);
        std::error_code ec;
        for (fs::directory_iterator it(process / "fd", ec), end; !holds && !ec && it != end;
             it.increment(ec))
            holds = test(it->path());
        if (holds) {
            // The process is read again after matching; pid 0 means it vanished in between, and it
            // is dropped.
            ProcessInfo info = readProcess(pid, procRoot);
            if (info.pid != 0)
                found.push_back(std::move(info));
        }
    }
    return found;
}

// The character after the folder must be '/', so "/mnt/ab" is not inside "/mnt/a"; folder "/"
// contains every longer path that starts with it.
bool inside(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder == "/" || path[folder.size()] == '/'));
}

}  // namespace

// An absolute arg replaces the working folder under path operator/, a relative one is joined to
// it; e.g. folder "/home/u" and arg "../../mnt/usb/" give "/mnt/usb/", trimmed to "/mnt/usb"
// before the comparison.
bool namesPath(const ProcessInfo& process, const std::string& arg, const std::string& path) {
    if (arg.empty() || path.empty())
        return false;
    std::string named = (fs::path(process.workingFolder) / arg).lexically_normal().string();
    while (named.size() > 1 && named.back() == '/')
        named.pop_back();
    return named == path;
}

ProcessInfo readProcess(pid_t pid, const std::string& procRoot) {
    const fs::path process = fs::path(procRoot) / std::to_string(pid);
    ProcessInfo info;
    struct stat st {};
    const std::vector<std::string> fields = statFields(pid, procRoot);
    // At least 20 fields are needed for the start time at fields[19]; the stat of the process
    // directory supplies its owner's uid. Either failing leaves pid 0.
    if (fields.size() < 20 || ::stat(process.c_str(), &st) != 0)
        return info;
    info.pid = pid;
    info.uid = st.st_uid;
    info.startTime = std::stoull(fields[19]);
    std::string name = readKernelText((process / "comm").string());
    // comm ends with a newline, which is trimmed.
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    info.name = name;
    info.executable = linkTarget(process / "exe");
    info.workingFolder = linkTarget(process / "cwd");
    // cmdline separates arguments by NUL; the empty piece after a trailing NUL is dropped, as are
    // empty arguments.
    std::istringstream args(readKernelText((process / "cmdline").string()));
    for (std::string arg; std::getline(args, arg, '\0');)
        if (!arg.empty())
            info.argv.push_back(arg);
    return info;
}

// States Z (zombie) and X (dead) count as ended, and a different start time means the pid now
// belongs to another process.
bool processAlive(pid_t pid, unsigned long long startTime, const std::string& procRoot) {
    const std::vector<std::string> fields = statFields(pid, procRoot);
    return fields.size() >= 20 && fields[0] != "Z" && fields[0] != "X" &&
           std::stoull(fields[19]) == startTime;
}

namespace {

// The file systems of this machine's mount tables, read now.
FileSystemTable currentFileSystems(const std::string& procRoot) {
    // The mount tables are read anew on every call, so each caller works from the mounts at that
    // moment.
    return fileSystemTable(mountNamespaces(procRoot));
}

// The holders of the objects at one look, and the look's doubts; the processes in ignore are
// left out, the block devices of the objects they hold noted.
struct HoldersSeen {
    std::vector<MediumHolder> holders;
    std::vector<InUseDoubt> doubts;
    std::vector<dev_t> heldByIgnored;
};

// With no objects to look for, proc is not scanned at all and the result has no holders and no
// doubts. An ignored process adds only the block device numbers it holds to heldByIgnored and
// never becomes a holder. A holder is mappedOnly when none of its matching objects is a
// descriptor.
HoldersSeen holdersAt(const KernelObjects& objects, const std::vector<pid_t>& ignore,
                      const std::string& procRoot, const FileSystemTable& fileSystems) {
    HoldersSeen seen;
    if (objects.devices.empty() && objects.files.empty() && objects.fileSystems.empty())
        return seen;
    ProcessLook look = lookAtProcesses(procRoot, &objects, true, fileSystems);
    seen.doubts = std::move(look.doubts);
    for (LookedProcess& process : look.processes) {
        const bool ignored =
            std::find(ignore.begin(), ignore.end(), process.process.pid) != ignore.end();
        MediumHolder holder;
        bool holds = false;
        bool byDescriptor = false;
        for (const HeldObject& object : process.objects) {
            if (objects.holds(object)) {
                holds = true;
                byDescriptor = byDescriptor || !object.mapped;
                holder.writable = holder.writable || object.writable;
                if (ignored && object.blockDevice)
                    seen.heldByIgnored.push_back(object.rdev);
            }
            // Connections come from every /dev/fuse descriptor of the process, whether or not that
            // descriptor belongs to the medium.
            if (object.fuseDevice && object.fuseConnection >= 0)
                holder.fuseConnections.push_back(object.fuseConnection);
        }
        // Ignored processes are dropped only here, after their block devices were noted above.
        if (!holds || ignored)
            continue;
        holder.mappedOnly = !byDescriptor;
        holder.process = std::move(process.process);
        seen.holders.push_back(std::move(holder));
    }
    return seen;
}

// A holder is identified by pid and start time, so a pid reused between looks gives a second
// entry. On a merge, writable is kept if any look saw writing, mappedOnly only if every look saw
// mappings alone, and FUSE connections are united without duplicates.
void addHolder(std::vector<MediumHolder>& seen, const MediumHolder& holder) {
    const auto same = std::find_if(seen.begin(), seen.end(), [&](const MediumHolder& s) {
        return s.process.pid == holder.process.pid &&
               s.process.startTime == holder.process.startTime;
    });
    if (same == seen.end()) {
        seen.push_back(holder);
        return;
    }
    same->writable = same->writable || holder.writable;
    same->mappedOnly = same->mappedOnly && holder.mappedOnly;
    for (long long connection : holder.fuseConnections)
        if (std::find(same->fuseConnections.begin(), same->fuseConnections.end(), connection) ==
            same->fuseConnections.end())
            same->fuseConnections.push_back(connection);
}

// The holders that still run as the process seen holding; one that ended holds nothing.
std::vector<MediumHolder> stillRunning(std::vector<MediumHolder> holders,
                                       const std::string& procRoot) {
    std::erase_if(holders, [&](const MediumHolder& holder) {
        return !processAlive(holder.process.pid, holder.process.startTime, procRoot);
    });
    return holders;
}

}  // namespace

// A null object set applies no filter, so every object of each process is returned.
std::vector<ProcessHolds> heldObjects(bool mappings, const std::string& procRoot) {
    std::vector<ProcessHolds> all;
    for (LookedProcess& looked :
         lookAtProcesses(procRoot, nullptr, mappings, currentFileSystems(procRoot)).processes)
        all.push_back({looked.process.pid, std::move(looked.objects)});
    return all;
}

// An object belongs to the medium by block device number, by lying on one of its file systems, or
// by its (file system, inode) pair; each test is a linear search.
bool KernelObjects::holds(const HeldObject& object) const {
    if (object.blockDevice &&
        std::find(devices.begin(), devices.end(), object.rdev) != devices.end())
        return true;
    if (std::find(fileSystems.begin(), fileSystems.end(), object.fileSystem) != fileSystems.end())
        return true;
    return std::find(files.begin(), files.end(), std::pair(object.fileSystem, object.inode)) !=
           files.end();
}

// Entries whose device numbers do not parse are skipped. The first mount seen of a device supplies
// its type and mount point, and nodev stays true only while every mount has it: mounted at /a with
// nodev and at /b without, it ends false.
FileSystemTable fileSystemTable(const std::vector<MountNamespace>& spaces) {
    FileSystemTable table;
    for (const MountNamespace& space : spaces)
        for (const MountEntry& entry : space.mounts) {
            const std::optional<dev_t> device = parseDeviceNumbers(entry.numbers);
            if (!device)
                continue;
            const bool nodev = hasMountOption(entry, "nodev");
            const auto [it, added] =
                table.emplace(*device, FileSystemFacts{entry.fsType, entry.mountPoint, nodev});
            if (!added)
                it->second.nodev = it->second.nodev && nodev;
        }
    return table;
}

std::vector<MediumHolder> holdersOf(const KernelObjects& objects, const std::vector<pid_t>& ignore,
                                    const std::string& procRoot) {
    // One look only; its doubts are dropped and holders that have since ended are removed.
    return stillRunning(holdersAt(objects, ignore, procRoot, currentFileSystems(procRoot)).holders,
                        procRoot);
}

HolderWatch lastingHoldersOf(const KernelObjects& objects, std::chrono::milliseconds wait,
                             const std::vector<pid_t>& ignore, const std::string& procRoot,
                             const FileSystemTable* fileSystems) {
    using Clock = std::chrono::steady_clock;
    // A writer that lets go for less than the quiet spell is seen: the looks, no further apart
    // than the spacing, span the whole spell.
    const auto quietSpell =
        std::min<std::chrono::milliseconds>(wait, std::chrono::milliseconds(600));
    // With the 600 ms spell and 300 ms spacing, a wait of 5000 ms answers nobody at the earliest
    // at the look at 600 ms, after empty looks at 0, 300 and 600.
    const auto spacing = std::chrono::milliseconds(300);
    // Holds the table when the caller gave none; it must outlive the loop because fileSystems
    // points at it.
    FileSystemTable read;
    if (fileSystems == nullptr) {
        read = currentFileSystems(procRoot);
        fileSystems = &read;
    }
    const auto start = Clock::now();
    const auto deadline = start + wait;
    HolderWatch watch;
    std::optional<Clock::time_point> lastHeld;
    for (;;) {
        // Spells are measured from when each look began, not from when it finished.
        const auto lookedAt = Clock::now();
        HoldersSeen now = holdersAt(objects, ignore, procRoot, *fileSystems);
        // Devices held by ignored processes accumulate over all looks without duplicates.
        for (dev_t device : now.heldByIgnored)
            if (std::find(watch.heldByIgnored.begin(), watch.heldByIgnored.end(), device) ==
                watch.heldByIgnored.end())
                watch.heldByIgnored.push_back(device);
        for (const MediumHolder& holder : now.holders)
            addHolder(watch.holders, holder);
        const bool writer = std::any_of(now.holders.begin(), now.holders.end(),
                                        [](const MediumHolder& h) { return h.writable; });
        // The doubts of this look replace any earlier ones, and the holders gathered so far are
        // pruned to those still running.
        if (!now.doubts.empty() || writer) {
            // A writer counts at once; a look that could not be completed cannot tell more.
            watch.doubts = std::move(now.doubts);
            watch.holders = stillRunning(std::move(watch.holders), procRoot);
            return watch;
        }
        // A look with only readers extends the spell; an empty look ends the watch once both the
        // first spell since start and the spell since the last holder have passed. With a wait of
        // 200 ms the spell is 200 ms: an empty look at 200 ms answers nobody.
        if (!now.holders.empty()) {
            lastHeld = lookedAt;
        } else if (lookedAt - start >= quietSpell &&
                   (!lastHeld || lookedAt - *lastHeld >= quietSpell)) {
            watch.holders.clear();  // nobody, or only readers that let go for good
            return watch;
        }
        // The quiet test comes first, so an empty final look that completes the spell still
        // answers nobody.
        if (lookedAt >= deadline) {
            watch.holders = stillRunning(std::move(watch.holders), procRoot);
            return watch;
        }
        // The sleep never passes the deadline, so a last look is taken at the deadline itself.
        std::this_thread::sleep_until(std::min(lookedAt + spacing, deadline));
    }
}

namespace {

// Empty paths and paths stat cannot reach are silently dropped; stat follows symlinks, so a link
// counts as its target. Block special files go by device number, everything else by (file system,
// inode); fileSystems stays empty here.
KernelObjects objectsOfPaths(const std::vector<std::string>& paths) {
    KernelObjects objects;
    for (const std::string& path : paths) {
        struct stat st {};
        if (path.empty() || ::stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISBLK(st.st_mode))
            objects.devices.push_back(st.st_rdev);
        else
            objects.files.emplace_back(st.st_dev, st.st_ino);
    }
    return objects;
}

// Only the processes are kept; writable, mappedOnly and FUSE connections are dropped.
std::vector<ProcessInfo> processesOf(std::vector<MediumHolder> holders) {
    std::vector<ProcessInfo> processes;
    for (MediumHolder& holder : holders)
        processes.push_back(std::move(holder.process));
    return processes;
}

}  // namespace

std::vector<ProcessInfo> processesHolding(const std::string& path, const std::string& procRoot) {
    return processesOf(holdersOf(objectsOfPaths({path}), {}, procRoot));
}

std::vector<ProcessInfo> lastingHolders(const std::string& path, std::chrono::milliseconds wait,
                                        pid_t ignore, const std::string& procRoot) {
    // The single pid to ignore is wrapped in a one-element list.
    return lastingHolders(std::vector<std::string>{path}, wait, std::vector<pid_t>{ignore},
                          procRoot);
}

std::vector<ProcessInfo> lastingHolders(const std::vector<std::string>& paths,
                                        std::chrono::milliseconds wait,
                                        const std::vector<pid_t>& ignore,
                                        const std::string& procRoot) {
    return processesOf(lastingHoldersOf(objectsOfPaths(paths), wait, ignore, procRoot).holders);
}

std::vector<ProcessInfo> processesInside(const std::string& folder, const std::string& procRoot) {
    // Folders are compared by link text, so a folder given through a symlink or another mount does
    // not match the paths the kernel reports.
    return processesWithDescriptor(
        procRoot, [&](const fs::path& fd) { return inside(linkTarget(fd), folder); },
        [&](const fs::path& process) {
            return inside(linkTarget(process / "cwd"), folder) ||
                   inside(linkTarget(process / "root"), folder);
        });
}

std::vector<ProcessInfo> fuseDaemons(const std::string& procRoot) {
    // Matches only a descriptor whose link text is exactly "/dev/fuse".
    return processesWithDescriptor(
        procRoot, [](const fs::path& fd) { return linkTarget(fd) == "/dev/fuse"; });
}

// Major above bit 20, minor below: device 0:53 gives 53, device 8:1 gives (8 << 20) | 1 = 8388609.
long long fuseConnectionOf(dev_t device) {
    return static_cast<long long>((static_cast<unsigned long long>(major(device)) << 20) |
                                  minor(device));
}

// When numbers do not parse, or no /dev/fuse descriptor on the machine tells its connection, the
// answer falls back to every FUSE daemon. The empty object set and false for mappings keep the
// look to descriptors.
std::vector<ProcessInfo> fuseDaemonsOf(const std::string& numbers, const std::string& procRoot) {
    const std::optional<dev_t> device = parseDeviceNumbers(numbers);
    if (!device)
        return fuseDaemons(procRoot);
    // No object of a medium: the look keeps the /dev/fuse descriptors alone.
    const KernelObjects none;
    const ProcessLook look = lookAtProcesses(procRoot, &none, false, currentFileSystems(procRoot));
    const long long connection = fuseConnectionOf(*device);
    bool told = false;
    std::vector<ProcessInfo> serving;
    for (const LookedProcess& looked : look.processes) {
        bool serves = false;
        for (const HeldObject& object : looked.objects) {
            if (!object.fuseDevice || object.fuseConnection < 0)
                continue;
            // Set by any process's known connection, even one serving another mount, since that
            // shows connections can be told.
            told = true;
            serves = serves || object.fuseConnection == connection;
        }
        if (!serves)
            continue;
        // Its program and arguments, while it is still the process that was seen serving.
        ProcessInfo process = readProcess(looked.process.pid, procRoot);
        // A process whose pid was reused since the look has a different start time and is dropped.
        if (process.pid != 0 && process.startTime == looked.process.startTime)
            serving.push_back(std::move(process));
    }
    return told ? serving : fuseDaemons(procRoot);
}

// Objects of unknown kind are kept; those known to be neither regular files nor block devices are
// skipped.
std::vector<std::string> filesHeldBy(pid_t pid, const std::string& procRoot) {
    std::vector<std::string> files;
    for (const HeldObject& object :
         lookAtProcess(procRoot, pid, currentFileSystems(procRoot)).objects) {
        // Where the kind cannot be told, every path counts.
        if (object.fuseDevice || object.name == "/dev/fuse" || object.name == "/dev/null" ||
            (object.kindKnown && !S_ISREG(object.mode) && !S_ISBLK(object.mode)))
            continue;
        files.push_back(object.name);
    }
    return files;
}

}  // namespace platform
