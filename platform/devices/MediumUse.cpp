#include "platform/devices/MediumUse.h"

#include "platform/base/FileIo.h"
#include "platform/devices/ExclusiveUse.h"
#include "platform/devices/KernelFile.h"
#include "platform/devices/LoopBacking.h"
#include "platform/devices/MediumRules.h"
#include "platform/devices/MountInfo.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace platform {

namespace {

// How long a loop device may take to tell what it reads: its file system answers from memory
// or after a disk read, a busy FUSE daemon after the request it is serving; one that takes
// longer (a stopped daemon) is not waited for.
constexpr auto kLoopPatience = std::chrono::milliseconds(2000);

template <typename T>
bool contains(const std::vector<T>& values, const T& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

template <typename T>
bool addOnce(std::vector<T>& values, const T& value) {
    if (contains(values, value))
        return false;
    values.push_back(value);
    return true;
}

dev_t numberOf(const BlockDevice& device) {
    return makedev(device.major, device.minor);
}

// A device number as the mount tables write it ("7:3").
std::string numbersOf(dev_t device) {
    return std::to_string(major(device)) + ':' + std::to_string(minor(device));
}

// A name as sysfs or /proc/swaps writes it, without the mark of a deleted file.
std::string withoutDeletedMark(std::string name) {
    const std::string mark = " (deleted)";
    if (name.size() > mark.size() &&
        name.compare(name.size() - mark.size(), mark.size(), mark) == 0)
        name.erase(name.size() - mark.size());
    return name;
}

std::pair<dev_t, ino_t> fileOf(const LoopBacking& backing) {
    return {backing.fileSystem, backing.inode};
}

// True when the catalogue is the kernel's own (not a made-up tree of a test): only then are its
// devices opened.
bool kernelCatalogue(const CatalogueRoots& roots) {
    struct statfs info {};
    return ::statfs(roots.sys.c_str(), &info) == 0 && info.f_type == SYSFS_MAGIC;
}

// Everything that takes its bytes from the medium, by device numbers and file identities, the
// dm/md devices built on it, and the loop devices that would not tell what they read.
struct MediumParts {
    KernelObjects objects;
    std::vector<const BlockDevice*> holders;
    std::vector<InUseDoubt> doubts;
};

class PartsFinder {
public:
    PartsFinder(const std::vector<BlockDevice>& catalogue, const CatalogueRoots& roots)
        : catalogue_(catalogue), roots_(roots) {}

    MediumParts find(KernelObjects start) {
        MediumParts parts;
        parts.objects = std::move(start);
        askLoops();
        std::vector<dev_t>& devices = parts.objects.devices;
        std::vector<std::pair<dev_t, ino_t>>& files = parts.objects.files;
        for (bool changed = true; changed;) {
            changed = false;
            for (const BlockDevice& d : catalogue_) {
                const dev_t number = numberOf(d);
                const BlockDevice* disk = d.partition ? diskOf(d) : nullptr;
                // A partition of a device of the medium.
                if (disk != nullptr && contains(devices, numberOf(*disk)))
                    changed = addOnce(devices, number) || changed;
                // A loop device over a file or a device of the medium, and what a loop device
                // of the medium reads.
                if (d.loop && !d.partition) {
                    if (const LoopBacking* backing = backingOf(d)) {
                        const bool over = backing->device != 0 ? contains(devices, backing->device)
                                                               : contains(files, fileOf(*backing));
                        if (over)
                            changed = addOnce(devices, number) || changed;
                        if (contains(devices, number))
                            changed = (backing->device != 0 ? addOnce(devices, backing->device)
                                                            : addOnce(files, fileOf(*backing))) ||
                                      changed;
                    }
                }
                // A partition of a loop device: the loop's image is the medium too.
                if (disk != nullptr && disk->loop && contains(devices, number))
                    if (const LoopBacking* backing = backingOf(*disk);
                        backing != nullptr && backing->device == 0)
                        changed = addOnce(files, fileOf(*backing)) || changed;
                // A dm or md device built on it.
                if (std::any_of(d.slaves.begin(), d.slaves.end(), [&](const std::string& name) {
                        const BlockDevice* slave = byName(name);
                        return slave != nullptr && contains(devices, numberOf(*slave));
                    })) {
                    if (addOnce(devices, number))
                        changed = true;
                    addOnce(parts.holders, &d);
                }
            }
        }
        // A loop device that did not tell what it reads may read one of the medium's files, and
        // one of the medium's own hides what it reads.
        // A loop device whose file system is gone (its FUSE daemon ended) reads nothing.
        for (const auto& [number, answer] : answers_) {
            const bool silent = answer.state == LoopAnswer::State::Silent;
            const bool gone = answer.state == LoopAnswer::State::Failed && answer.error == ENOTCONN;
            if (answer.state == LoopAnswer::State::Backing ||
                answer.state == LoopAnswer::State::Detached ||
                (files.empty() && !contains(devices, number)) ||
                (gone && !contains(devices, number)))
                continue;
            InUseDoubt doubt;
            doubt.what = silent ? InUseDoubt::What::LoopSilent : InUseDoubt::What::LoopUnreadable;
            doubt.path = nodeOf(number);
            doubt.error = answer.error;
            parts.doubts.push_back(std::move(doubt));
        }
        return parts;
    }

private:
    const BlockDevice* byName(const std::string& name) const {
        for (const BlockDevice& d : catalogue_)
            if (d.name == name)
                return &d;
        return nullptr;
    }
    const BlockDevice* diskOf(const BlockDevice& partition) const {
        for (const BlockDevice& d : catalogue_)
            if (!d.partition && d.name == partition.parent)
                return &d;
        return nullptr;
    }
    std::string nodeOf(dev_t number) const {
        for (const BlockDevice& d : catalogue_)
            if (numberOf(d) == number)
                return d.node;
        return {};
    }
    // Every attached loop device of the catalogue is asked at once, each question in a thread
    // of its own; the answers are waited for together.
    void askLoops() {
        if (!kernelCatalogue(roots_))
            return;
        std::vector<std::pair<const BlockDevice*, unsigned long long>> loops;
        for (const BlockDevice& d : catalogue_) {
            if (!d.loop || d.partition || d.backingFile.empty())
                continue;
            const KernelFile sequence =
                readKernelFile(roots_.sys + "/block/" + d.name + "/diskseq");
            unsigned long long number = 0;
            const std::string& text = sequence.text;
            std::from_chars(text.data(), text.data() + text.size(), number);
            loops.emplace_back(&d, number);
            askLoopBacking(numberOf(d), d.node, number, d.backingFile,
                           std::chrono::milliseconds(0));
        }
        for (const auto& [loop, sequence] : loops)
            answers_.emplace(numberOf(*loop), askLoopBacking(numberOf(*loop), loop->node, sequence,
                                                             loop->backingFile, kLoopPatience));
    }
    const LoopBacking* backingOf(const BlockDevice& loop) const {
        const auto it = answers_.find(numberOf(loop));
        return it != answers_.end() && it->second.state == LoopAnswer::State::Backing
                   ? &it->second.backing
                   : nullptr;
    }

    const std::vector<BlockDevice>& catalogue_;
    const CatalogueRoots& roots_;
    std::map<dev_t, LoopAnswer> answers_;
};

// The parts of the block device or regular file as its attributes tell it.
std::optional<MediumParts> partsOf(const struct stat& info,
                                   const std::vector<BlockDevice>& catalogue,
                                   const CatalogueRoots& roots) {
    if (!S_ISBLK(info.st_mode) && !S_ISREG(info.st_mode))
        return std::nullopt;
    KernelObjects start;
    if (S_ISBLK(info.st_mode))
        start.devices.push_back(info.st_rdev);
    else
        start.files.emplace_back(info.st_dev, info.st_ino);
    return PartsFinder(catalogue, roots).find(std::move(start));
}

MediumParts partsOfDevice(const BlockDevice& device, const std::vector<BlockDevice>& catalogue,
                          const CatalogueRoots& roots) {
    KernelObjects start;
    start.devices.push_back(numberOf(device));
    return PartsFinder(catalogue, roots).find(std::move(start));
}

// Whether a path named by the kernel may be asked about: it lies (by its text) on a local file
// system, or on one of the medium's own file systems, which the check asks anyway.
bool mayAsk(const std::vector<MountEntry>& ownMounts, const std::string& path,
            const std::vector<dev_t>& mediumFileSystems) {
    const MountEntry* mount = mountHoldingPath(ownMounts, path);
    if (mount == nullptr)
        return false;
    if (isLocalType(mount->fsType))
        return true;
    const std::optional<dev_t> device = parseDeviceNumbers(mount->numbers);
    return device && contains(mediumFileSystems, *device);
}

// Active swaps of the medium: a swap device of it, or one of its files (the image) as a swap
// file. A swap file lies on a local file system (the kernel takes none elsewhere).
void addSwaps(const MediumParts& parts, const std::vector<MountEntry>& ownMounts,
              const CatalogueRoots& roots, std::vector<MediumUser>& users) {
    std::vector<dev_t> fileSystems;
    for (const auto& file : parts.objects.files)
        fileSystems.push_back(file.first);
    const KernelFile swaps = readKernelFile(roots.proc + "/swaps");
    if (swaps.error != 0) {
        MediumUser user;
        user.kind = MediumUser::Kind::Doubt;
        user.doubt.what = InUseDoubt::What::Swaps;
        user.doubt.error = swaps.error;
        users.push_back(std::move(user));
        return;
    }
    std::istringstream lines(swaps.text);
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name;
        if (!(fields >> name))
            continue;
        const std::string path = withoutDeletedMark(unescapeOctal(name));
        struct stat info {};
        if (!mayAsk(ownMounts, path, fileSystems) || ::stat(path.c_str(), &info) != 0)
            continue;
        HeldObject object;
        object.fileSystem = info.st_dev;
        object.inode = info.st_ino;
        object.blockDevice = S_ISBLK(info.st_mode);
        object.rdev = object.blockDevice ? info.st_rdev : 0;
        if (!parts.objects.holds(object))
            continue;
        MediumUser user;
        user.kind = MediumUser::Kind::Swap;
        user.source = path;
        users.push_back(std::move(user));
    }
}

// Mounted file systems of the medium in every mount namespace; a file system mounted twice (a
// bind mount, the same mount seen from two namespaces) is named once, in this process's
// namespace when it is there.
void addMounts(const MediumParts& parts, const MediumUseQuery& query,
               const std::vector<MountNamespace>& spaces, const std::vector<long long>& connections,
               std::vector<MediumUser>& users) {
    std::set<std::string> seen;
    for (const MountNamespace& space : spaces) {
        for (const MountEntry& entry : space.mounts) {
            if (space.own && contains(query.ignoreMounts, entry.numbers))
                continue;
            const std::optional<dev_t> fileSystem = parseDeviceNumbers(entry.numbers);
            if (!fileSystem || seen.count(entry.numbers) != 0)
                continue;
            const bool onMedium =
                contains(parts.objects.devices, *fileSystem) ||
                (isFuseType(entry.fsType) && contains(connections, fuseConnectionOf(*fileSystem)));
            if (!onMedium)
                continue;
            seen.insert(entry.numbers);
            MediumUser user;
            user.kind = MediumUser::Kind::Mount;
            user.source = entry.source;
            user.mountPoint = entry.mountPoint;
            if (!space.own) {
                user.namespaceProcess = space.process;
                user.namespaceProcessName = space.processName;
            }
            users.push_back(std::move(user));
        }
    }
}

// The block devices of the medium the kernel will not let this process have exclusively:
// named as claimed when nobody else was named. Devices whose claim may be a user the caller
// has in hand (its mount, its FUSE daemon) are not tried.
void addClaims(const MediumParts& parts, const std::vector<BlockDevice>& catalogue,
               const MediumUseQuery& query, const std::vector<dev_t>& heldByIgnored,
               std::vector<MediumUser>& users) {
    if (!kernelCatalogue(query.roots))
        return;
    // A claim of a device also refuses the exclusive open of its disk and its partitions.
    std::vector<std::string> exempt;
    for (const BlockDevice& device : catalogue) {
        const dev_t number = numberOf(device);
        if (contains(query.ignoreMounts, numbersOf(number)) || contains(heldByIgnored, number)) {
            exempt.push_back(device.name);
            exempt.push_back(device.partition ? device.parent : device.name);
        }
    }
    std::vector<MediumUser> claims;
    for (const BlockDevice& device : catalogue) {
        const dev_t number = numberOf(device);
        if (!contains(parts.objects.devices, number) || contains(exempt, device.name) ||
            (device.partition && contains(exempt, device.parent)) ||
            (!device.partition &&
             std::any_of(catalogue.begin(), catalogue.end(), [&](const BlockDevice& p) {
                 return p.partition && p.parent == device.name && contains(exempt, p.name);
             })))
            continue;
        const ExclusiveTry tried = tryExclusiveOpen(number, device.node, query.roots.dev);
        MediumUser user;
        user.source = device.node;
        if (tried.result == ExclusiveTry::Result::Claimed) {
            user.kind = MediumUser::Kind::Claimed;
        } else if (tried.result == ExclusiveTry::Result::Failed) {
            user.kind = MediumUser::Kind::Doubt;
            user.doubt.what = InUseDoubt::What::DeviceNode;
            user.doubt.path = device.node;
            user.doubt.error = tried.error;
        } else {
            continue;
        }
        claims.push_back(std::move(user));
    }
    const bool named = certainlyInUse(users);
    for (MediumUser& claim : claims)
        if (claim.kind == MediumUser::Kind::Doubt || !named)
            users.push_back(std::move(claim));
}

std::vector<MediumUser> usersOf(const MediumParts& parts, const std::vector<BlockDevice>& catalogue,
                                const MediumUseQuery& query) {
    std::vector<MediumUser> users;
    const auto addDoubt = [&users](const InUseDoubt& doubt) {
        MediumUser user;
        user.kind = MediumUser::Kind::Doubt;
        user.doubt = doubt;
        users.push_back(std::move(user));
    };
    for (const InUseDoubt& doubt : parts.doubts)
        addDoubt(doubt);
    std::vector<InUseDoubt> tableDoubts;
    const std::vector<MountNamespace> spaces = mountNamespaces(query.roots.proc, tableDoubts);
    for (const InUseDoubt& doubt : tableDoubts)
        addDoubt(doubt);
    // The files of the medium's file systems are the medium's too, but for those of a mount the
    // caller has in hand.
    KernelObjects objects = parts.objects;
    for (dev_t device : objects.devices)
        if (!contains(query.ignoreMounts, numbersOf(device)))
            objects.fileSystems.push_back(device);
    const FileSystemTable fileSystems = fileSystemTable(spaces);
    HolderWatch watch = lastingHoldersOf(objects, query.wait, query.ignoreProcesses,
                                         query.roots.proc, &fileSystems);
    for (const InUseDoubt& doubt : watch.doubts)
        addDoubt(doubt);
    // A FUSE mount is the medium's when its daemon holds part of the medium.
    std::vector<long long> connections;
    for (MediumHolder& holder : watch.holders) {
        connections.insert(connections.end(), holder.fuseConnections.begin(),
                           holder.fuseConnections.end());
        MediumUser user;
        user.process = std::move(holder.process);
        user.use = holder.mappedOnly ? MediumUser::Use::Mapped
                   : holder.writable ? MediumUser::Use::Writes
                                     : MediumUser::Use::Reads;
        users.push_back(std::move(user));
    }
    for (const BlockDevice* holder : parts.holders) {
        MediumUser user;
        user.kind = MediumUser::Kind::Holder;
        user.source = holder->node;
        users.push_back(std::move(user));
    }
    addSwaps(parts, spaces.front().mounts, query.roots, users);
    addMounts(parts, query, spaces, connections, users);
    addClaims(parts, catalogue, query, watch.heldByIgnored, users);
    return users;
}

std::vector<MediumUser> usersOfObject(const struct stat& info, const MediumUseQuery& query) {
    const std::vector<BlockDevice> catalogue = scanBlockDevices(query.roots);
    const std::optional<MediumParts> parts = partsOf(info, catalogue, query.roots);
    return parts ? usersOf(*parts, catalogue, query) : std::vector<MediumUser>{};
}

}  // namespace

bool certainlyInUse(const std::vector<MediumUser>& users) {
    return std::any_of(users.begin(), users.end(),
                       [](const MediumUser& user) { return user.kind != MediumUser::Kind::Doubt; });
}

std::vector<MediumUser> mediumUsers(const std::string& path, const MediumUseQuery& query) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return {};
    return usersOfObject(info, query);
}

std::vector<MediumUser> openFileUsers(int fd, const MediumUseQuery& query) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return {};
    return usersOfObject(info, query);
}

std::string deviceInUse(unsigned major, unsigned minor, const MediumUseQuery& query) {
    return deviceInUse(scanBlockDevices(query.roots), major, minor, query);
}

std::string deviceInUse(const std::vector<BlockDevice>& catalogue, unsigned major, unsigned minor,
                        const MediumUseQuery& query) {
    const BlockDevice* device = findDevice(catalogue, major, minor);
    if (device == nullptr)
        return {};
    return describeUsers(device->node, deviceUsers(catalogue, major, minor, query));
}

std::string describeUsers(const std::string& path, const std::vector<MediumUser>& users) {
    std::string by;
    std::string facts;
    std::string doubts;
    const auto add = [](std::string& list, const std::string& item, const char* separator) {
        list += (list.empty() ? "" : separator) + item;
    };
    for (const MediumUser& user : users) {
        switch (user.kind) {
            case MediumUser::Kind::Process:
                add(by,
                    user.process.name + " (process " + std::to_string(user.process.pid) +
                        (user.use == MediumUser::Use::Mapped ? ", mapped in memory" : "") + ")",
                    ", ");
                break;
            case MediumUser::Kind::Holder:
                add(by, user.source, ", ");
                break;
            case MediumUser::Kind::Swap:
                add(facts, user.source + " is active swap", "; ");
                break;
            case MediumUser::Kind::Mount:
                // A FUSE daemon may name itself or a relative path as the source.
                add(facts,
                    (user.source.rfind('/', 0) == 0 ? user.source : std::string("a volume of it")) +
                        " is mounted on " + user.mountPoint +
                        (user.namespaceProcess != 0 ? " in the mount namespace of process " +
                                                          std::to_string(user.namespaceProcess) +
                                                          " (" + user.namespaceProcessName + ")"
                                                    : std::string()),
                    "; ");
                break;
            case MediumUser::Kind::Claimed:
                add(facts, user.source + " is mounted or held by the system", "; ");
                break;
            case MediumUser::Kind::Doubt:
                add(doubts, describeDoubt(user.doubt), "; ");
                break;
        }
    }
    if (!by.empty())
        return path + " is in use by " + by + (facts.empty() ? "" : "; " + facts);
    if (!facts.empty())
        return path + " is in use: " + facts;
    if (!doubts.empty())
        return "cannot tell whether " + path + " is in use: " + doubts;
    return {};
}

std::string mediumInUse(const std::string& path, const MediumUseQuery& query) {
    return describeUsers(path, mediumUsers(path, query));
}

std::vector<MediumUser> deviceUsers(const std::vector<BlockDevice>& catalogue, unsigned major,
                                    unsigned minor, const MediumUseQuery& query) {
    const BlockDevice* device = findDevice(catalogue, major, minor);
    if (device == nullptr)
        return {};
    return usersOf(partsOfDevice(*device, catalogue, query.roots), catalogue, query);
}

}  // namespace platform
