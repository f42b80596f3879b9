#include "platform/devices/ProcessLook.h"

#include "platform/base/FileIo.h"
#include "platform/devices/KernelFile.h"
#include "platform/devices/MountInfo.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/kcmp.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace platform {

namespace {

// A text of proc read into a buffer kept from one read to the next (a look reads thousands).
struct ProcText {
    std::string_view text;
    int error = 0;
};

class ProcReader {
public:
    // The whole of the file name under dir, valid until the next read.
    ProcText read(int dir, const char* name) {
        const FileHandle fd(::openat(dir, name, O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            return {{}, errno};
        std::size_t size = 0;
        for (;;) {
            if (size == buffer_.size())
                buffer_.resize(buffer_.size() * 2);
            const ssize_t n = ::read(fd.get(), buffer_.data() + size, buffer_.size() - size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return {{}, errno};
            if (n == 0)
                return {std::string_view(buffer_.data(), size), 0};
            size += static_cast<std::size_t>(n);
        }
    }
    // The text of the link name under dir, valid until the next call; empty with the error
    // number when it cannot be read (cut at the buffer's size, which only messages see).
    std::string_view link(int dir, const char* name, int& error) {
        const ssize_t n = ::readlinkat(dir, name, link_.data(), link_.size());
        error = n < 0 ? errno : 0;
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

// What the kernel holds of the file behind a magic link of proc (a descriptor, a mapped
// file): AT_STATX_DONT_SYNC makes every file system the check asks answer from what the kernel
// has, without a request to a daemon or a server.
struct Described {
    int error = 0;
    dev_t fileSystem = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    dev_t rdev = 0;
};

Described describe(int dir, const char* name) {
    struct statx sx {};
    Described d;
    if (::statx(dir, name, AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &sx) !=
        0) {
        d.error = errno;
        return d;
    }
    d.fileSystem = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    d.inode = static_cast<ino_t>(sx.stx_ino);
    d.mode = sx.stx_mode;
    d.rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    return d;
}

void setKind(HeldObject& object, mode_t mode, dev_t rdev) {
    object.kindKnown = true;
    object.mode = mode;
    object.blockDevice = S_ISBLK(mode);
    object.rdev = object.blockDevice ? rdev : 0;
    // /dev/fuse is the character device 10:229.
    object.fuseDevice = S_ISCHR(mode) && major(rdev) == 10 && minor(rdev) == 229;
}

struct MountFacts {
    dev_t device = 0;
    std::string type;
    std::string mountPoint;
    bool nodev = false;
};

// The mounts of every namespace met so far, by id (ids are unique over the whole system), for
// descriptors known by their fdinfo.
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
        const ProcText table = reader.read(processDir, "mountinfo");
        for (const MountEntry& entry : parseMountInfo(table.text))
            if (const std::optional<dev_t> device = parseDeviceNumbers(entry.numbers))
                mounts_[entry.mountId] = MountFacts{*device, entry.fsType, entry.mountPoint,
                                                    hasMountOption(entry, "nodev")};
    }
    std::unordered_set<std::string> namespaces_;
    std::unordered_map<long long, MountFacts> mounts_;
    bool reloaded_ = false;
};

// Link texts of descriptors whose object is never a file or device (the kernel's own names of
// sockets, pipes and anonymous inodes, "socket:[123]").
bool neverAFile(std::string_view link) {
    return link.starts_with("socket:") || link.starts_with("pipe:") ||
           link.starts_with("anon_inode:");
}

struct IdHash {
    std::size_t operator()(const std::pair<dev_t, ino_t>& k) const {
        return std::hash<unsigned long long>()(static_cast<unsigned long long>(k.second) *
                                                   1000003ULL ^
                                               static_cast<unsigned long long>(k.first));
    }
};

// This process's descriptors on the objects: a child that inherited one between fork and exec
// holds this process's own open file, which is no other user.
std::vector<int> ownDescriptorsOf(const KernelObjects& objects) {
    std::vector<int> own;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return own;
    const int fdDir = ::dirfd(dir);
    while (const dirent* e = ::readdir(dir)) {
        int number = -1;
        const std::string_view name = e->d_name;
        if (std::from_chars(name.data(), name.data() + name.size(), number).ec != std::errc() ||
            number == fdDir)
            continue;
        const Described d = describe(fdDir, e->d_name);
        if (d.error != 0)
            continue;
        HeldObject object;
        object.fileSystem = d.fileSystem;
        object.inode = d.inode;
        setKind(object, d.mode, d.rdev);
        if (objects.holds(object))
            own.push_back(number);
    }
    ::closedir(dir);
    return own;
}

// One thread's share of a look.
class Looker {
public:
    // details: how each descriptor is open and its link text, for every object kept (a look at
    // everything needs them only for one process).
    Looker(const KernelObjects* objects, bool mappings, bool fast, bool details,
           const FileSystemTable& fileSystems, const std::vector<int>& own)
        : objects_(objects),
          mappings_(mappings),
          fast_(fast),
          details_(details),
          fileSystems_(fileSystems),
          own_(own) {}

    // The process pid under the open proc folder; pid 0 when it ended or cannot be read.
    LookedProcess look(int proc, pid_t pid) {
        LookedProcess looked;
        const std::string number = std::to_string(pid);
        const FileHandle dir(::openat(proc, number.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0) {
            doubt(InUseDoubt::What::ProcessFiles, pid, {}, errno);
            return looked;
        }
        const ProcText stat = reader_.read(dir.get(), "stat");
        const std::size_t open = stat.text.find('(');
        const std::size_t close = stat.text.rfind(')');
        if (stat.error != 0 || open == std::string_view::npos || close == std::string_view::npos ||
            close < open) {
            doubt(InUseDoubt::What::ProcessFiles, pid, {}, stat.error != 0 ? stat.error : EPROTO);
            return looked;
        }
        ProcessInfo& process = looked.process;
        process.name = std::string(stat.text.substr(open + 1, close - open - 1));
        // After the name: state, then the 19th field on is the start time.
        std::string_view rest = stat.text.substr(close + 1);
        std::array<std::string_view, 20> field{};
        for (std::size_t i = 0; i < field.size(); ++i) {
            while (!rest.empty() && rest.front() == ' ')
                rest.remove_prefix(1);
            const std::size_t end = std::min(rest.find(' '), rest.size());
            field[i] = rest.substr(0, end);
            rest.remove_prefix(end);
        }
        if (field[0] == "Z" || field[0] == "X")
            return looked;  // ended: it holds nothing any more
        // A kernel thread (PF_KTHREAD) has no descriptors and no mappings of its own.
        unsigned long long flags = 0;
        if (parseNumber(field[6], flags) && (flags & 0x00200000ULL) != 0)
            return looked;
        parseNumber(field[19], process.startTime);
        process.pid = pid;
        addDescriptors(dir.get(), looked);
        if (mappings_)
            addMappings(dir.get(), looked);
        if (!looked.objects.empty()) {
            struct stat owner {};
            if (::fstat(dir.get(), &owner) == 0)
                process.uid = owner.st_uid;
        }
        return looked;
    }

    std::vector<InUseDoubt>& doubts() { return doubts_; }

private:
    bool keep(const HeldObject& object) const {
        return objects_ == nullptr || object.fuseDevice || objects_->holds(object);
    }
    // Whether the kind of an object matters: a block device of the medium may hide behind it.
    bool kindsMatter() const { return objects_ == nullptr || !objects_->devices.empty(); }

    void doubt(InUseDoubt::What what, pid_t pid, const std::string& name, int error,
               const std::string& path = {}, const std::string& fileSystem = {}) {
        // A process that ended meanwhile is gone; one the kernel walls off is not seen.
        if (processGoneError(error) || walledOffError(error))
            return;
        InUseDoubt doubt{what, pid, name, path, fileSystem, error};
        if (std::find(doubts_.begin(), doubts_.end(), doubt) == doubts_.end())
            doubts_.push_back(std::move(doubt));
    }

    void addDescriptors(int processDir, LookedProcess& looked) {
        const pid_t pid = looked.process.pid;
        const int fdDir = ::openat(processDir, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fdDir < 0) {
            doubt(InUseDoubt::What::ProcessFiles, pid, looked.process.name, errno);
            return;
        }
        DIR* dir = ::fdopendir(fdDir);
        if (dir == nullptr) {
            doubt(InUseDoubt::What::ProcessFiles, pid, looked.process.name, errno);
            ::close(fdDir);
            return;
        }
        infoDir_ = FileHandle(-1);
        metMounts_ = false;
        for (;;) {
            errno = 0;
            const dirent* e = ::readdir(dir);
            if (e == nullptr) {
                if (errno != 0)
                    doubt(InUseDoubt::What::ProcessFiles, pid, looked.process.name, errno);
                break;
            }
            if (e->d_name[0] < '0' || e->d_name[0] > '9')
                continue;
            std::optional<HeldObject> object =
                fast_ ? describedDescriptor(processDir, fdDir, e->d_name, looked)
                      : fdinfoDescriptor(processDir, fdDir, e->d_name, looked);
            if (object && !ownFile(pid, e->d_name))
                looked.objects.push_back(std::move(*object));
        }
        ::closedir(dir);
    }

    // A descriptor as the kernel describes it through its link; one whose file system turns
    // the question away (FUSE without allow_other) is known by its fdinfo instead.
    std::optional<HeldObject> describedDescriptor(int processDir, int fdDir, const char* name,
                                                  LookedProcess& looked) {
        const Described d = describe(fdDir, name);
        if (d.error == EACCES || d.error == EPERM)
            return fdinfoDescriptor(processDir, fdDir, name, looked);
        if (d.error != 0) {
            if (d.error != ENOENT)  // closed meanwhile
                doubt(InUseDoubt::What::ProcessFiles, looked.process.pid, looked.process.name,
                      d.error);
            return std::nullopt;
        }
        if (S_ISSOCK(d.mode) || S_ISFIFO(d.mode))
            return std::nullopt;
        HeldObject object;
        object.fileSystem = d.fileSystem;
        object.inode = d.inode;
        setKind(object, d.mode, d.rdev);
        if (!keep(object))
            return std::nullopt;
        if (!details_) {
            if (object.fuseDevice)
                object.fuseConnection = fdInfoOf(processDir, name).fuseConnection;
            return object;
        }
        // The link's own mode tells how the descriptor is open (write: S_IWUSR).
        struct stat link {};
        if (::fstatat(fdDir, name, &link, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        object.writable = (link.st_mode & S_IWUSR) != 0;
        int error = 0;
        object.name = std::string(reader_.link(fdDir, name, error));
        if (object.fuseDevice)
            object.fuseConnection = fdInfoOf(processDir, name).fuseConnection;
        return object;
    }

    FdInfo fdInfoOf(int processDir, const char* name) {
        if (infoDir_.get() < 0)
            infoDir_ =
                FileHandle(::openat(processDir, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (infoDir_.get() < 0)
            return {};
        const ProcText text = reader_.read(infoDir_.get(), name);
        return text.error == 0 ? parseFdInfo(text.text) : FdInfo{};
    }

    // A descriptor known by its fdinfo and the mount table of the process's namespace; its kind
    // is asked only of file systems the kernel describes from what it holds.
    std::optional<HeldObject> fdinfoDescriptor(int processDir, int fdDir, const char* name,
                                               LookedProcess& looked) {
        const pid_t pid = looked.process.pid;
        int error = 0;
        const std::string_view link = reader_.link(fdDir, name, error);
        if (error != 0) {
            if (error != ENOENT)
                doubt(InUseDoubt::What::ProcessFiles, pid, looked.process.name, error);
            return std::nullopt;
        }
        if (neverAFile(link))
            return std::nullopt;
        const std::string linkText(link);
        if (infoDir_.get() < 0)
            infoDir_ =
                FileHandle(::openat(processDir, "fdinfo", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (infoDir_.get() < 0) {
            doubt(InUseDoubt::What::ProcessFiles, pid, looked.process.name, errno);
            return std::nullopt;
        }
        const ProcText text = reader_.read(infoDir_.get(), name);
        if (text.error != 0) {
            if (text.error != ENOENT)
                doubt(InUseDoubt::What::ProcessFiles, pid, looked.process.name, text.error);
            return std::nullopt;
        }
        const FdInfo info = parseFdInfo(text.text);
        if (!info.mountId || !info.inode) {
            doubt(InUseDoubt::What::ProcessFiles, pid, looked.process.name, EPROTO);
            return std::nullopt;
        }
        if (!metMounts_) {
            int nsError = 0;
            const std::string ns(reader_.link(processDir, "ns/mnt", nsError));
            mounts_.meet(processDir, ns, reader_);
            metMounts_ = true;
        }
        HeldObject object;
        object.writable = (info.flags & O_ACCMODE) != O_RDONLY;
        object.name = linkText;
        const MountFacts* mount = mounts_.find(*info.mountId, processDir, reader_);
        const Described d = mount == nullptr || describedByKernel(mount->type)
                                ? describe(fdDir, name)
                                : Described{EOPNOTSUPP};
        if (mount == nullptr) {
            // A mount no table lists: one unmounted lazily, or one of the kernel's own (memfd,
            // shared memory). The kernel tells its file system.
            if (d.error != 0) {
                if (d.error != ENOENT)
                    doubt(InUseDoubt::What::ProcessFiles, pid, looked.process.name, d.error);
                return std::nullopt;
            }
            object.fileSystem = d.fileSystem;
            object.inode = d.inode;
            setKind(object, d.mode, d.rdev);
        } else {
            object.fileSystem = mount->device;
            object.inode = static_cast<ino_t>(*info.inode);
            if (d.error == 0) {
                setKind(object, d.mode, d.rdev);
                // On a local file system its own device number (a btrfs subvolume's).
                if (isLocalType(mount->type))
                    object.fileSystem = d.fileSystem;
            } else if (d.error != ENOENT && !mount->nodev && kindsMatter() && !keep(object)) {
                // It may be a device node of the medium, and cannot be asked.
                doubt(InUseDoubt::What::UnaskedFile, pid, looked.process.name, 0, mount->mountPoint,
                      mount->type);
                return std::nullopt;
            }
        }
        if (object.kindKnown && (S_ISSOCK(object.mode) || S_ISFIFO(object.mode)))
            return std::nullopt;
        if (!keep(object))
            return std::nullopt;
        if (object.fuseDevice)
            object.fuseConnection = info.fuseConnection;
        return object;
    }

    // True when descriptor name of process pid is this process's own open file.
    bool ownFile(pid_t pid, const char* name) const {
        if (own_.empty())
            return false;
        int number = -1;
        std::from_chars(name, name + std::char_traits<char>::length(name), number);
        const pid_t self = ::getpid();
        return std::any_of(own_.begin(), own_.end(), [&](int mine) {
            return ::syscall(SYS_kcmp, self, pid, KCMP_FILE, mine, number) == 0;
        });
    }

    // The mapped files: "start-end perms offset MM:mm inode path", numbers in hex.
    void addMappings(int processDir, LookedProcess& looked) {
        const pid_t pid = looked.process.pid;
        const ProcText read = reader_.read(processDir, "maps");
        if (read.error != 0) {
            doubt(InUseDoubt::What::ProcessMappings, pid, looked.process.name, read.error);
            return;
        }
        // The buffer is read again below (map_files, proc names): the text is kept apart.
        const std::string text(read.text);
        std::map<std::pair<dev_t, ino_t>, bool> seen;  // identity -> kept
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            std::string_view line = std::string_view(text).substr(at, end - at);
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
            HeldObject object;
            object.mapped = true;
            object.fileSystem = makedev(maj, min);
            object.inode = static_cast<ino_t>(inode);
            object.writable = field[1].size() >= 4 && field[1][1] == 'w' && field[1][3] == 's';
            const std::pair<dev_t, ino_t> id(object.fileSystem, object.inode);
            if (const auto it = seen.find(id); it != seen.end()) {
                if (it->second && object.writable)
                    for (HeldObject& kept : looked.objects)
                        if (kept.mapped && kept.fileSystem == id.first && kept.inode == id.second)
                            kept.writable = true;
                continue;
            }
            bool kept = keep(object);
            if (!kept && kindsMatter()) {
                const std::string range(field[0]);
                if (!kindOfMapping(processDir, range, object, looked))
                    continue;
                kept = keep(object);
            }
            seen.emplace(id, kept);
            if (!kept)
                continue;
            object.name = std::string(line);
            looked.objects.push_back(std::move(object));
        }
    }

    // The kind of a mapped file, through its map_files link; false when it cannot be told (a
    // doubt) or the mapping is gone.
    bool kindOfMapping(int processDir, const std::string& range, HeldObject& object,
                       LookedProcess& looked) {
        const std::pair<dev_t, ino_t> id(object.fileSystem, object.inode);
        if (const auto it = kinds_.find(id); it != kinds_.end()) {
            setKind(object, it->second.first, it->second.second);
            return true;
        }
        if (const auto fs = fileSystems_.find(object.fileSystem);
            fs != fileSystems_.end() && !describedByKernel(fs->second.type)) {
            if (fs->second.nodev)
                return true;  // no device node opens there
            doubt(InUseDoubt::What::UnaskedFile, looked.process.pid, looked.process.name, 0,
                  fs->second.mountPoint, fs->second.type);
            return false;
        }
        const Described d = describe(processDir, ("map_files/" + range).c_str());
        if (d.error != 0) {
            if (d.error != ENOENT)  // unmapped meanwhile
                doubt(InUseDoubt::What::ProcessMappings, looked.process.pid, looked.process.name,
                      d.error);
            return false;
        }
        kinds_.emplace(id, std::make_pair(d.mode, d.rdev));
        setKind(object, d.mode, d.rdev);
        return true;
    }

    const KernelObjects* objects_;
    bool mappings_;
    bool fast_;
    bool details_;
    const FileSystemTable& fileSystems_;
    const std::vector<int>& own_;
    ProcReader reader_;
    MountTable mounts_;
    FileHandle infoDir_{-1};
    bool metMounts_ = false;
    std::unordered_map<std::pair<dev_t, ino_t>, std::pair<mode_t, dev_t>, IdHash> kinds_;
    std::vector<InUseDoubt> doubts_;
};

// True when the proc folder is the kernel's (its descriptor links lead to the files themselves);
// a made-up one of a test holds plain links.
bool isKernelProc(int proc) {
    struct statfs info {};
    return ::fstatfs(proc, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// Whether every file system of the tables is one the kernel describes from what it holds.
bool allDescribedByKernel(const FileSystemTable& fileSystems) {
    return std::all_of(fileSystems.begin(), fileSystems.end(),
                       [](const auto& fs) { return describedByKernel(fs.second.type); });
}

}  // namespace

ProcessLook lookAtProcesses(const std::string& procRoot, const KernelObjects* objects,
                            bool mappings, const FileSystemTable& fileSystems) {
    ProcessLook result;
    const FileHandle proc(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* dir = proc.get() >= 0 ? ::fdopendir(::dup(proc.get())) : nullptr;
    if (dir == nullptr) {
        result.doubts.push_back({InUseDoubt::What::ProcessList, 0, {}, {}, {}, errno});
        return result;
    }
    std::vector<pid_t> pids;
    const pid_t self = ::getpid();
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (e == nullptr) {
            if (errno != 0)
                result.doubts.push_back({InUseDoubt::What::ProcessList, 0, {}, {}, {}, errno});
            break;
        }
        pid_t pid = 0;
        const std::string_view name = e->d_name;
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr ==
                name.data() + name.size() &&
            pid > 0 && pid != self)
            pids.push_back(pid);
    }
    ::closedir(dir);

    const bool kernelProc = isKernelProc(proc.get());
    const bool fast = kernelProc && allDescribedByKernel(fileSystems);
    const std::vector<int> own =
        kernelProc && objects != nullptr ? ownDescriptorsOf(*objects) : std::vector<int>();
    std::vector<LookedProcess> each(pids.size());
    std::atomic<std::size_t> next{0};
    const unsigned threads =
        pids.size() < 64 ? 1U : std::clamp(std::thread::hardware_concurrency() / 2, 1U, 4U);
    std::vector<std::vector<InUseDoubt>> doubts(threads);
    const auto work = [&](unsigned t) {
        Looker looker(objects, mappings, fast, objects != nullptr, fileSystems, own);
        for (std::size_t i = next++; i < pids.size(); i = next++)
            each[i] = looker.look(proc.get(), pids[i]);
        doubts[t] = std::move(looker.doubts());
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work, t);
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
    for (LookedProcess& looked : each)
        if (looked.process.pid != 0 && !looked.objects.empty())
            result.processes.push_back(std::move(looked));
    for (std::vector<InUseDoubt>& some : doubts)
        result.doubts.insert(result.doubts.end(), some.begin(), some.end());
    return result;
}

LookedProcess lookAtProcess(const std::string& procRoot, pid_t pid,
                            const FileSystemTable& fileSystems) {
    const FileHandle proc(::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (proc.get() < 0)
        return {};
    const std::vector<int> own;
    Looker looker(nullptr, false, isKernelProc(proc.get()) && allDescribedByKernel(fileSystems),
                  true, fileSystems, own);
    return looker.look(proc.get(), pid);
}

}  // namespace platform
