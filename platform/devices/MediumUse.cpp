#include "platform/devices/MediumUse.h"

#include "platform/base/FileIo.h"
#include "platform/devices/LoopBacking.h"
#include "platform/devices/MediumRules.h"
#include "platform/devices/MountInfo.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace platform {

namespace {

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

// Everything that takes its bytes from the medium, by device numbers and file identities, and
// the dm/md devices built on it.
struct MediumParts {
    KernelObjects objects;
    std::vector<const BlockDevice*> holders;
};

class PartsFinder {
public:
    PartsFinder(const std::vector<BlockDevice>& catalogue, const CatalogueRoots& roots)
        : catalogue_(catalogue), ownMounts_(readMountInfo(roots.proc)) {}

    // The medium's own loop devices are asked whatever file system their backing file is on.
    void allowLoop(dev_t device) { allowed_.push_back(device); }
    void allowFileSystem(dev_t fileSystem) { mediumFileSystems_.push_back(fileSystem); }

    MediumParts find(KernelObjects start) {
        MediumParts parts;
        parts.objects = std::move(start);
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
                    if (const std::optional<LoopBacking>& backing = backingOf(d)) {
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
                    if (const std::optional<LoopBacking>& backing = backingOf(*disk);
                        backing && backing->device == 0)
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
        return parts;
    }

    const std::vector<MountEntry>& ownMounts() const { return ownMounts_; }
    const std::vector<dev_t>& mediumFileSystems() const { return mediumFileSystems_; }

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
    const std::optional<LoopBacking>& backingOf(const BlockDevice& loop) {
        const dev_t number = numberOf(loop);
        auto it = backings_.find(number);
        if (it != backings_.end())
            return it->second;
        std::optional<LoopBacking> backing;
        // The kernel asks the backing file's file system; a stalled FUSE daemon would stall
        // the look at a loop over one of its files.
        if (!loop.backingFile.empty() &&
            (contains(allowed_, number) ||
             mayAsk(ownMounts_, withoutDeletedMark(loop.backingFile), mediumFileSystems_)))
            backing = loopBacking(loop.node);
        return backings_.emplace(number, backing).first->second;
    }

    const std::vector<BlockDevice>& catalogue_;
    std::vector<MountEntry> ownMounts_;
    std::vector<dev_t> allowed_;
    std::vector<dev_t> mediumFileSystems_;
    std::map<dev_t, std::optional<LoopBacking>> backings_;
};

// The parts of the block device or regular file as its attributes tell it.
std::optional<MediumParts> partsOf(const struct stat& info,
                                   const std::vector<BlockDevice>& catalogue,
                                   const CatalogueRoots& roots) {
    if (!S_ISBLK(info.st_mode) && !S_ISREG(info.st_mode))
        return std::nullopt;
    PartsFinder finder(catalogue, roots);
    KernelObjects start;
    if (S_ISBLK(info.st_mode)) {
        start.devices.push_back(info.st_rdev);
        finder.allowLoop(info.st_rdev);
        if (const BlockDevice* d = findDevice(catalogue, major(info.st_rdev), minor(info.st_rdev));
            d != nullptr && d->partition)
            for (const BlockDevice& disk : catalogue)
                if (!disk.partition && disk.name == d->parent)
                    finder.allowLoop(numberOf(disk));
    } else {
        start.files.emplace_back(info.st_dev, info.st_ino);
        finder.allowFileSystem(info.st_dev);
    }
    return finder.find(std::move(start));
}

MediumParts partsOfDevice(const BlockDevice& device, const std::vector<BlockDevice>& catalogue,
                          const CatalogueRoots& roots) {
    PartsFinder finder(catalogue, roots);
    finder.allowLoop(numberOf(device));
    if (device.partition)
        for (const BlockDevice& disk : catalogue)
            if (!disk.partition && disk.name == device.parent)
                finder.allowLoop(numberOf(disk));
    KernelObjects start;
    start.devices.push_back(numberOf(device));
    return finder.find(std::move(start));
}

// Active swaps of the medium: a swap device of it, or one of its files (the image) as a swap
// file.
void addSwaps(const MediumParts& parts, const CatalogueRoots& roots,
              std::vector<MediumUser>& users) {
    const std::vector<MountEntry> ownMounts = readMountInfo(roots.proc);
    std::vector<dev_t> fileSystems;
    for (const auto& file : parts.objects.files)
        fileSystems.push_back(file.first);
    std::istringstream lines(readKernelText(roots.proc + "/swaps"));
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
               const std::vector<long long>& connections, std::vector<MediumUser>& users) {
    const std::vector<MountNamespace> spaces = mountNamespaces(query.roots.proc);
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
                (isFuseType(entry.fsType) &&
                 contains(connections, static_cast<long long>(minor(*fileSystem))));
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

std::vector<MediumUser> usersOf(const MediumParts& parts, const MediumUseQuery& query) {
    std::vector<MediumUser> users;
    // A FUSE mount is the medium's when its daemon holds part of the medium.
    std::vector<long long> connections;
    for (MediumHolder& holder :
         lastingHoldersOf(parts.objects, query.wait, query.ignoreProcesses, query.roots.proc)) {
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
    addSwaps(parts, query.roots, users);
    addMounts(parts, query, connections, users);
    return users;
}

}  // namespace

namespace {

std::vector<MediumUser> usersOfObject(const struct stat& info, const MediumUseQuery& query) {
    const std::vector<BlockDevice> catalogue = scanBlockDevices(query.roots);
    const std::optional<MediumParts> parts = partsOf(info, catalogue, query.roots);
    return parts ? usersOf(*parts, query) : std::vector<MediumUser>{};
}

}  // namespace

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
    const auto addFact = [&](const std::string& fact) {
        facts += (facts.empty() ? "" : "; ") + fact;
    };
    for (const MediumUser& user : users) {
        switch (user.kind) {
            case MediumUser::Kind::Process:
                by += (by.empty() ? "" : ", ") + user.process.name + " (process " +
                      std::to_string(user.process.pid) +
                      (user.use == MediumUser::Use::Mapped ? ", mapped in memory" : "") + ")";
                break;
            case MediumUser::Kind::Holder:
                by += (by.empty() ? "" : ", ") + user.source;
                break;
            case MediumUser::Kind::Swap:
                addFact(user.source + " is active swap");
                break;
            case MediumUser::Kind::Mount:
                // A FUSE daemon may name itself or a relative path as the source.
                addFact(
                    (user.source.rfind('/', 0) == 0 ? user.source : std::string("a volume of it")) +
                    " is mounted on " + user.mountPoint +
                    (user.namespaceProcess != 0 ? " in the mount namespace of process " +
                                                      std::to_string(user.namespaceProcess) + " (" +
                                                      user.namespaceProcessName + ")"
                                                : std::string()));
                break;
        }
    }
    if (by.empty() && facts.empty())
        return {};
    if (by.empty())
        return path + " is in use: " + facts;
    return path + " is in use by " + by + (facts.empty() ? "" : "; " + facts);
}

std::string mediumInUse(const std::string& path, const MediumUseQuery& query) {
    return describeUsers(path, mediumUsers(path, query));
}

std::vector<MediumUser> deviceUsers(const std::vector<BlockDevice>& catalogue, unsigned major,
                                    unsigned minor, const MediumUseQuery& query) {
    const BlockDevice* device = findDevice(catalogue, major, minor);
    if (device == nullptr)
        return {};
    return usersOf(partsOfDevice(*device, catalogue, query.roots), query);
}

}  // namespace platform
