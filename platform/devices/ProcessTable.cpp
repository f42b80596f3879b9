#include "platform/devices/ProcessTable.h"

#include "platform/base/FileIo.h"

#include "platform/devices/MountInfo.h"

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

std::string linkTarget(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.string();
}

// Fields of <proc>/<pid>/stat after the name in brackets (which may hold spaces): state first.
std::vector<std::string> statFields(pid_t pid, const std::string& procRoot) {
    const std::string text = readKernelText(procRoot + "/" + std::to_string(pid) + "/stat");
    const auto close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream in(text.substr(close + 1));
    for (std::string f; in >> f;)
        fields.push_back(f);
    return fields;
}

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Reads proc files and link texts into buffers kept from one to the next: a look reads tens of
// thousands of them, one descriptor after another.
class ProcReader {
public:
    // The whole of the file name under dir, valid until the next read; nullopt when it cannot be
    // read. A file of one record (fdinfo) is whole after a read that leaves room in the buffer.
    std::optional<std::string_view> read(int dir, const char* name, bool oneRecord = false) {
        const Fd fd(::openat(dir, name, O_RDONLY | O_CLOEXEC));
        if (!fd.valid())
            return std::nullopt;
        std::size_t size = 0;
        for (;;) {
            if (size == buffer_.size())
                buffer_.resize(buffer_.size() * 2);
            const ssize_t n = ::read(fd.get(), buffer_.data() + size, buffer_.size() - size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return std::nullopt;
            size += static_cast<std::size_t>(n);
            if (n == 0 || (oneRecord && size < buffer_.size()))
                return std::string_view(buffer_.data(), size);
        }
    }
    // The text of the link name under dir, valid until the next call; empty when it cannot be
    // read (and cut at the buffer's size, which only messages see).
    std::string_view link(int dir, const char* name) {
        const ssize_t n = ::readlinkat(dir, name, link_.data(), link_.size());
        return n > 0 ? std::string_view(link_.data(), static_cast<std::size_t>(n))
                     : std::string_view();
    }

private:
    std::vector<char> buffer_ = std::vector<char>(16384);
    std::array<char, 4096> link_{};
};

template <typename T>
bool parseNumber(std::string_view text, T& value, int base = 10) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return result.ec == std::errc() && result.ptr != text.data();
}

// The lines of an fdinfo text that tell the object ("mnt_id:", "ino:"), how it is open
// ("flags:", octal) and, for /dev/fuse, the connection served ("fuse_connection:").
struct FdInfo {
    std::optional<long long> mountId;
    std::optional<unsigned long long> inode;
    unsigned flags = 0;
    long long fuseConnection = -1;
};

FdInfo parseFdInfo(std::string_view text) {
    FdInfo info;
    bool seenFlags = false;
    bool seenFuse = false;
    const auto value = [](std::string_view line, std::string_view key) {
        return line.size() > key.size() && line.substr(0, key.size()) == key &&
                       line[key.size()] == ':'
                   ? std::optional<std::string_view>(line.substr(key.size() + 1))
                   : std::nullopt;
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (const auto flags = value(line, "flags"); flags && !seenFlags) {
            seenFlags = true;
            parseNumber(*flags, info.flags, 8);
        }
        if (const auto connection = value(line, "fuse_connection"); connection && !seenFuse) {
            seenFuse = true;
            parseNumber(*connection, info.fuseConnection);
        }
        if (const auto mnt = value(line, "mnt_id"); mnt && !info.mountId) {
            long long id = -1;
            if (!parseNumber(*mnt, id))
                return {};
            info.mountId = id;
        }
        if (const auto ino = value(line, "ino"); ino && !info.inode) {
            unsigned long long inode = 0;
            if (!parseNumber(*ino, inode))
                return {};
            info.inode = inode;
        }
    }
    return info;
}

struct MountFacts {
    dev_t device = 0;
    bool local = false;
};

// The mounts of every namespace met so far, by id (ids are unique over the whole system).
class MountTable {
public:
    // Reads the namespace's table the first time a process of it is met.
    void meet(int processDir, std::string_view ns, ProcReader& reader) {
        reloaded_ = false;
        if (!ns.empty() && namespaces_.count(std::string(ns)) != 0)
            return;
        namespaces_.emplace(ns);
        load(processDir, reader);
        reloaded_ = true;
    }
    // A mount not seen yet may have been mounted since: the process's table is read again,
    // once per process. Mounts no table lists (memfd's, a lazily unmounted one) stay unknown.
    const MountFacts* find(long long id, int processDir, ProcReader& reader) {
        auto it = mounts_.find(id);
        if (it == mounts_.end() && !reloaded_) {
            load(processDir, reader);
            reloaded_ = true;
            it = mounts_.find(id);
        }
        return it == mounts_.end() ? nullptr : &it->second;
    }

private:
    void load(int processDir, ProcReader& reader) {
        const std::optional<std::string_view> text = reader.read(processDir, "mountinfo");
        if (!text)
            return;
        for (const MountEntry& entry : parseMountInfo(*text))
            if (const std::optional<dev_t> device = parseDeviceNumbers(entry.numbers))
                mounts_[entry.mountId] = MountFacts{*device, isLocalType(entry.fsType)};
    }
    std::unordered_set<std::string> namespaces_;
    std::unordered_map<long long, MountFacts> mounts_;
    bool reloaded_ = false;
};

// What one look knows: the mounts, and the attributes of the files on local file systems asked
// so far (by mount and inode: many processes hold the same files); and its reader.
struct Look {
    struct Attributes {
        dev_t device = 0;
        mode_t mode = 0;
        dev_t rdev = 0;
    };
    struct KeyHash {
        std::size_t operator()(const std::pair<long long, unsigned long long>& k) const {
            return std::hash<unsigned long long>()(k.second * 1000003ULL ^
                                                   static_cast<unsigned long long>(k.first));
        }
    };
    MountTable mounts;
    std::unordered_map<std::pair<long long, unsigned long long>, Attributes, KeyHash> asked;
    ProcReader reader;
};

// Which objects a look keeps (all when empty): a look for a few objects need not copy out the
// tens of thousands it passes over.
using Keep = std::function<bool(const HeldObject&)>;

// A descriptor's object, from its fdinfo and, on a local file system, its attributes; without
// its name.
std::optional<HeldObject> descriptorObject(int processDir, int fdDir, int infoDir, const char* fd,
                                           Look& look) {
    const std::optional<std::string_view> text = look.reader.read(infoDir, fd, true);
    if (!text)
        return std::nullopt;
    const FdInfo info = parseFdInfo(*text);
    if (!info.mountId || !info.inode)
        return std::nullopt;
    const long long mountId = *info.mountId;
    const unsigned long long inode = *info.inode;
    const MountFacts* mount = look.mounts.find(mountId, processDir, look.reader);
    if (mount == nullptr)
        return std::nullopt;  // a mount taken away since (lazily unmounted): not known
    HeldObject object;
    object.fileSystem = mount->device;
    object.inode = static_cast<ino_t>(inode);
    object.writable = (info.flags & O_ACCMODE) != O_RDONLY;
    if (mount->local) {
        const std::pair<long long, unsigned long long> key(mountId, inode);
        auto known = look.asked.find(key);
        if (known == look.asked.end()) {
            struct stat st {};
            if (::fstatat(fdDir, fd, &st, 0) != 0)
                return std::nullopt;
            known =
                look.asked.emplace(key, Look::Attributes{st.st_dev, st.st_mode, st.st_rdev}).first;
        }
        const Look::Attributes& st = known->second;
        object.fileSystem = st.device;
        object.mode = st.mode;
        object.blockDevice = S_ISBLK(st.mode);
        object.rdev = object.blockDevice ? st.rdev : 0;
        // /dev/fuse is the character device 10:229.
        object.fuseDevice = S_ISCHR(st.mode) && major(st.rdev) == 10 && minor(st.rdev) == 229;
        if (object.fuseDevice)
            object.fuseConnection = info.fuseConnection;
    }
    return object;
}

// The files a process has mapped: "start-end perms offset MM:mm inode path", numbers in hex.
void addMappings(int processDir, ProcReader& reader, const Keep& keep,
                 std::vector<HeldObject>& objects) {
    const std::optional<std::string_view> read = reader.read(processDir, "maps");
    if (!read)
        return;
    const std::string_view text = *read;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        std::array<std::string_view, 5> field{};
        std::size_t count = 0;
        while (count < field.size() && !line.empty()) {
            const std::size_t space = std::min(line.find(' '), line.size());
            field[count++] = line.substr(0, space);
            line.remove_prefix(std::min(space + 1, line.size()));
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
        }
        unsigned long long inode = 0;
        if (count < 5 || !parseNumber(field[4], inode) || inode == 0)
            continue;
        const std::string_view dev = field[3];
        const std::size_t colon = dev.find(':');
        unsigned maj = 0;
        unsigned min = 0;
        if (colon == std::string_view::npos || !parseNumber(dev.substr(0, colon), maj, 16) ||
            !parseNumber(dev.substr(colon + 1), min, 16))
            continue;
        const dev_t fileSystem = makedev(maj, min);
        const bool writable = field[1].size() >= 4 && field[1][1] == 'w' && field[1][3] == 's';
        const auto same = std::find_if(objects.begin(), objects.end(), [&](const HeldObject& o) {
            return o.mapped && o.fileSystem == fileSystem && o.inode == inode;
        });
        if (same != objects.end()) {
            same->writable = same->writable || writable;
            continue;
        }
        HeldObject object;
        object.mapped = true;
        object.fileSystem = fileSystem;
        object.inode = static_cast<ino_t>(inode);
        object.writable = writable;
        if (keep && !keep(object))
            continue;
        object.name = std::string(line);
        objects.push_back(std::move(object));
    }
}

// Link texts of descriptors whose object is never a file or device (the kernel's own names of
// sockets, pipes and anonymous inodes, "socket:[123]"): no fdinfo is read for them.
bool neverAFile(std::string_view link) {
    return link.empty() || link.starts_with("socket:") || link.starts_with("pipe:") ||
           link.starts_with("anon_inode:");
}

// The descriptors of each process that a look found on files (by their numbers, ascending).
// The next look of the same check reads their fdinfo straight away and their link text only for
// an object it keeps: a hint spares a readlink and nothing else, as fdinfo alone tells every
// object, and a descriptor since closed or reused for a socket is passed over by it as well.
using FileDescriptors = std::unordered_map<pid_t, std::vector<int>>;

void addDescriptors(int processDir, Look& look, const Keep& keep, const std::vector<int>* hinted,
                    std::vector<int>& files, std::vector<HeldObject>& objects) {
    const Fd infoDir(::openat(processDir, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!infoDir.valid())
        return;
    const int fdDir = ::openat(processDir, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return;
    DIR* dir = ::fdopendir(fdDir);
    if (dir == nullptr) {
        ::close(fdDir);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        int number = -1;
        const std::string_view name = e->d_name;
        std::from_chars(name.data(), name.data() + name.size(), number);
        const bool hint =
            hinted != nullptr && std::binary_search(hinted->begin(), hinted->end(), number);
        // The link's text is served by proc without asking the file's file system; it only
        // passes over what is never a file, and names the object in messages.
        std::string_view link;
        if (!hint) {
            link = look.reader.link(fdDir, e->d_name);
            if (neverAFile(link))
                continue;
        }
        std::optional<HeldObject> object =
            descriptorObject(processDir, fdDir, infoDir.get(), e->d_name, look);
        if (object || !hint)
            files.push_back(number);
        if (!object || (keep && !keep(*object)))
            continue;
        object->name = std::string(hint ? look.reader.link(fdDir, e->d_name) : link);
        objects.push_back(std::move(*object));
    }
    ::closedir(dir);
}

// Processes other than this one of which one descriptor satisfies the test.
std::vector<ProcessInfo> processesWithDescriptor(
    const std::string& procRoot, const std::function<bool(const fs::path& fd)>& test,
    const std::function<bool(const fs::path& process)>& alsoHolds = {}) {
    std::vector<ProcessInfo> found;
    const pid_t self = ::getpid();
    for (pid_t pid : listPids(procRoot)) {
        if (pid == self)
            continue;
        const fs::path process = fs::path(procRoot) / std::to_string(pid);
        bool holds = alsoHolds && alsoHolds(process);
        std::error_code ec;
        for (fs::directory_iterator it(process / "fd", ec), end; !holds && !ec && it != end;
             it.increment(ec))
            holds = test(it->path());
        if (holds) {
            ProcessInfo info = readProcess(pid, procRoot);
            if (info.pid != 0)
                found.push_back(std::move(info));
        }
    }
    return found;
}

bool inside(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder == "/" || path[folder.size()] == '/'));
}

}  // namespace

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
    if (fields.size() < 20 || ::stat(process.c_str(), &st) != 0)
        return info;
    info.pid = pid;
    info.uid = st.st_uid;
    info.startTime = std::stoull(fields[19]);
    std::string name = readKernelText((process / "comm").string());
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    info.name = name;
    info.executable = linkTarget(process / "exe");
    info.workingFolder = linkTarget(process / "cwd");
    std::istringstream args(readKernelText((process / "cmdline").string()));
    for (std::string arg; std::getline(args, arg, '\0');)
        if (!arg.empty())
            info.argv.push_back(arg);
    return info;
}

bool processAlive(pid_t pid, unsigned long long startTime, const std::string& procRoot) {
    const std::vector<std::string> fields = statFields(pid, procRoot);
    return fields.size() >= 20 && fields[0] != "Z" && fields[0] != "X" &&
           std::stoull(fields[19]) == startTime;
}

namespace {

// The objects every process other than this one holds open (and with mappings has mapped) that
// keep keeps; processes without any are left out.
// With hints (of the look before), they are used and replaced by this look's.
std::vector<ProcessHolds> lookAtProcesses(bool mappings, const std::string& procRoot,
                                          const Keep& keep, FileDescriptors* hints = nullptr) {
    const Fd proc(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!proc.valid())
        return {};
    std::vector<pid_t> pids = listPids(procRoot);
    std::erase(pids, ::getpid());
    std::vector<ProcessHolds> each(pids.size());
    std::vector<std::vector<int>> files(pids.size());
    // The processes are shared out among a few threads, each with a look of its own: a desktop
    // holds tens of thousands of descriptors, each asked of proc on its own.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        Look look;
        for (std::size_t i = next++; i < pids.size(); i = next++) {
            const std::string name = std::to_string(pids[i]);
            const Fd process(
                ::openat(proc.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!process.valid())
                continue;
            look.mounts.meet(process.get(), look.reader.link(process.get(), "ns/mnt"), look.reader);
            each[i].pid = pids[i];
            const std::vector<int>* hinted = nullptr;
            if (hints != nullptr)
                if (const auto it = hints->find(pids[i]); it != hints->end())
                    hinted = &it->second;
            addDescriptors(process.get(), look, keep, hinted, files[i], each[i].objects);
            if (mappings)
                addMappings(process.get(), look.reader, keep, each[i].objects);
        }
    };
    const unsigned threads =
        pids.size() < 64 ? 1U : std::clamp(std::thread::hardware_concurrency() / 2, 1U, 4U);
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    if (hints != nullptr) {
        hints->clear();
        for (std::size_t i = 0; i < pids.size(); ++i)
            if (!files[i].empty()) {
                std::sort(files[i].begin(), files[i].end());
                hints->emplace(pids[i], std::move(files[i]));
            }
    }
    std::vector<ProcessHolds> all;
    for (ProcessHolds& holds : each)
        if (!holds.objects.empty())
            all.push_back(std::move(holds));
    return all;
}

}  // namespace

std::vector<ProcessHolds> heldObjects(bool mappings, const std::string& procRoot) {
    return lookAtProcesses(mappings, procRoot, {});
}

bool KernelObjects::holds(const HeldObject& object) const {
    if (object.blockDevice &&
        std::find(devices.begin(), devices.end(), object.rdev) != devices.end())
        return true;
    return std::find(files.begin(), files.end(), std::pair(object.fileSystem, object.inode)) !=
           files.end();
}

namespace {

std::vector<MediumHolder> holdersAt(const KernelObjects& objects, const std::vector<pid_t>& ignore,
                                    const std::string& procRoot, FileDescriptors* hints) {
    std::vector<MediumHolder> found;
    if (objects.devices.empty() && objects.files.empty())
        return found;
    // Only what tells a holder is kept: the medium's objects, and the FUSE connections served.
    const Keep keep = [&](const HeldObject& object) {
        return objects.holds(object) || (object.fuseDevice && object.fuseConnection >= 0);
    };
    for (const ProcessHolds& process :
         lookAtProcesses(!objects.files.empty(), procRoot, keep, hints)) {
        if (std::find(ignore.begin(), ignore.end(), process.pid) != ignore.end())
            continue;
        MediumHolder holder;
        bool holds = false;
        bool byDescriptor = false;
        for (const HeldObject& object : process.objects) {
            if (objects.holds(object)) {
                holds = true;
                byDescriptor = byDescriptor || !object.mapped;
                holder.writable = holder.writable || object.writable;
            }
            if (object.fuseDevice && object.fuseConnection >= 0)
                holder.fuseConnections.push_back(object.fuseConnection);
        }
        if (!holds)
            continue;
        holder.mappedOnly = !byDescriptor;
        holder.process = readProcess(process.pid, procRoot);
        if (holder.process.pid != 0)
            found.push_back(std::move(holder));
    }
    return found;
}

}  // namespace

std::vector<MediumHolder> holdersOf(const KernelObjects& objects, const std::vector<pid_t>& ignore,
                                    const std::string& procRoot) {
    return holdersAt(objects, ignore, procRoot, nullptr);
}

std::vector<MediumHolder> lastingHoldersOf(const KernelObjects& objects,
                                           std::chrono::milliseconds wait,
                                           const std::vector<pid_t>& ignore,
                                           const std::string& procRoot) {
    using Clock = std::chrono::steady_clock;
    const auto quietSpell =
        std::min<std::chrono::milliseconds>(wait, std::chrono::milliseconds(250));
    const auto deadline = Clock::now() + wait;
    std::vector<MediumHolder> seen;
    std::optional<Clock::time_point> quietSince;
    FileDescriptors hints;
    for (;;) {
        const auto lookedAt = Clock::now();
        const std::vector<MediumHolder> now = holdersAt(objects, ignore, procRoot, &hints);
        for (const MediumHolder& holder : now) {
            const auto same = std::find_if(seen.begin(), seen.end(), [&](const MediumHolder& s) {
                return s.process.pid == holder.process.pid &&
                       s.process.startTime == holder.process.startTime;
            });
            if (same == seen.end()) {
                seen.push_back(holder);
            } else {
                same->writable = same->writable || holder.writable;
                same->mappedOnly = same->mappedOnly && holder.mappedOnly;
                for (long long connection : holder.fuseConnections)
                    if (std::find(same->fuseConnections.begin(), same->fuseConnections.end(),
                                  connection) == same->fuseConnections.end())
                        same->fuseConnections.push_back(connection);
            }
        }
        if (!now.empty())
            quietSince.reset();
        else if (!quietSince)
            quietSince = lookedAt;
        if (quietSince && lookedAt - *quietSince >= quietSpell)
            return {};
        if (lookedAt >= deadline)
            return seen;
        // While someone holds them the look is repeated often, to see them let go; once nobody
        // does, the next look is the one at the end of the quiet spell.
        const auto next =
            quietSince ? *quietSince + quietSpell : Clock::now() + std::chrono::milliseconds(20);
        std::this_thread::sleep_until(std::min(next, deadline));
    }
}

namespace {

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
    return lastingHolders(std::vector<std::string>{path}, wait, std::vector<pid_t>{ignore},
                          procRoot);
}

std::vector<ProcessInfo> lastingHolders(const std::vector<std::string>& paths,
                                        std::chrono::milliseconds wait,
                                        const std::vector<pid_t>& ignore,
                                        const std::string& procRoot) {
    return processesOf(lastingHoldersOf(objectsOfPaths(paths), wait, ignore, procRoot));
}

std::vector<ProcessInfo> processesInside(const std::string& folder, const std::string& procRoot) {
    return processesWithDescriptor(
        procRoot, [&](const fs::path& fd) { return inside(linkTarget(fd), folder); },
        [&](const fs::path& process) {
            return inside(linkTarget(process / "cwd"), folder) ||
                   inside(linkTarget(process / "root"), folder);
        });
}

std::vector<ProcessInfo> fuseDaemons(const std::string& procRoot) {
    return processesWithDescriptor(
        procRoot, [](const fs::path& fd) { return linkTarget(fd) == "/dev/fuse"; });
}

std::vector<std::string> filesHeldBy(pid_t pid, const std::string& procRoot) {
    std::vector<std::string> files;
    const Fd process(
        ::open((procRoot + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!process.valid())
        return files;
    Look look;
    look.mounts.meet(process.get(), look.reader.link(process.get(), "ns/mnt"), look.reader);
    std::vector<HeldObject> objects;
    std::vector<int> descriptors;
    addDescriptors(process.get(), look, {}, nullptr, descriptors, objects);
    for (const HeldObject& object : objects) {
        // Only a local file system says what kind of file it holds; elsewhere every path counts.
        if (object.fuseDevice || object.name == "/dev/fuse" || object.name == "/dev/null" ||
            (object.mode != 0 && !S_ISREG(object.mode) && !S_ISBLK(object.mode)))
            continue;
        files.push_back(object.name);
    }
    return files;
}

}  // namespace platform
