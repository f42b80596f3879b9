#include "platform/devices/MediumUse.h"

#include "platform/devices/MediumIdentity.h"
#include "platform/devices/MediumRules.h"
#include "platform/devices/MountInfo.h"

#include <QString>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

namespace platform {
namespace fs = std::filesystem;

namespace {

bool statPath(const std::string& path, struct stat& info) {
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// "8:17" as the mount table writes a device number.
std::optional<dev_t> parseNumbers(const std::string& text) {
    unsigned maj = 0;
    unsigned min = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u:%u%c", &maj, &min, &tail) != 2)
        return std::nullopt;
    return makedev(maj, min);
}

// The link-free absolute path, or the path as given when it cannot be resolved.
std::string resolved(const std::string& path) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    return ec ? path : real.string();
}

void addOnce(std::vector<std::string>& paths, const std::string& path) {
    if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
        paths.push_back(path);
}

// A loop device's backing file as sysfs names it; a file deleted since it was attached says so.
std::string backingFileOf(const BlockDevice& device) {
    std::string file = device.backingFile;
    const std::string deleted = " (deleted)";
    if (file.size() > deleted.size() &&
        file.compare(file.size() - deleted.size(), deleted.size(), deleted) == 0)
        file.erase(file.size() - deleted.size());
    return file;
}

// Everything of the medium that can be opened or mounted: its node and those of its partitions,
// its image (or the image behind its loop device) and the loop devices over that image with their
// partitions; and the identities the mounts are compared with.
struct MediumParts {
    std::vector<std::string> paths;
    std::vector<TMediumIdentity> identities;
    std::vector<const BlockDevice*> devices;  // the medium's devices of the catalogue
};

void addDeviceWithPartitions(const BlockDevice& device, const std::vector<BlockDevice>& catalogue,
                             MediumParts& parts) {
    if (std::find(parts.devices.begin(), parts.devices.end(), &device) != parts.devices.end())
        return;
    parts.devices.push_back(&device);
    addOnce(parts.paths, device.node);
    TMediumIdentity id;
    id.blockDevice = true;
    id.rdev = makedev(device.major, device.minor);
    parts.identities.push_back(id);
    if (device.partition)
        return;
    for (const BlockDevice& d : catalogue)
        if (d.partition && d.parent == device.name)
            addDeviceWithPartitions(d, catalogue, parts);
}

void addImage(const std::string& image, const struct stat& info,
              const std::vector<BlockDevice>& catalogue, MediumParts& parts) {
    addOnce(parts.paths, image);
    TMediumIdentity id;
    id.fileDevice = info.st_dev;
    id.inode = info.st_ino;
    parts.identities.push_back(id);
    for (const BlockDevice& d : catalogue) {
        struct stat backing {};
        if (d.loop && !d.partition && statPath(backingFileOf(d), backing) &&
            S_ISREG(backing.st_mode) && backing.st_dev == info.st_dev &&
            backing.st_ino == info.st_ino)
            addDeviceWithPartitions(d, catalogue, parts);
    }
}

MediumParts partsOfDevice(const BlockDevice& device, const std::vector<BlockDevice>& catalogue) {
    MediumParts parts;
    addDeviceWithPartitions(device, catalogue, parts);
    // The image behind a loop device, or behind the loop device a partition belongs to.
    const BlockDevice* disk = &device;
    if (device.partition)
        for (const BlockDevice& d : catalogue)
            if (!d.partition && d.name == device.parent)
                disk = &d;
    struct stat image {};
    if (const std::string file = backingFileOf(*disk);
        disk->loop && statPath(file, image) && S_ISREG(image.st_mode))
        addImage(file, image, catalogue, parts);
    return parts;
}

std::optional<MediumParts> partsOf(const std::string& path,
                                   const std::vector<BlockDevice>& catalogue) {
    struct stat info {};
    if (!statPath(path, info) || (!S_ISBLK(info.st_mode) && !S_ISREG(info.st_mode)))
        return std::nullopt;
    MediumParts parts;
    if (S_ISREG(info.st_mode)) {
        addImage(resolved(path), info, catalogue, parts);
        return parts;
    }
    if (const BlockDevice* device =
            findDevice(catalogue, major(info.st_rdev), minor(info.st_rdev))) {
        parts = partsOfDevice(*device, catalogue);
        addOnce(parts.paths, resolved(path));
        return parts;
    }
    addOnce(parts.paths, resolved(path));
    TMediumIdentity id;
    id.blockDevice = true;
    id.rdev = info.st_rdev;
    parts.identities.push_back(id);
    return parts;
}

std::vector<MediumUser> usersOf(const MediumParts& parts, const std::vector<BlockDevice>& catalogue,
                                const MediumUseQuery& query) {
    std::vector<MediumUser> users;

    for (ProcessInfo& p :
         lastingHolders(parts.paths, query.wait, query.ignoreProcesses, query.roots.proc)) {
        MediumUser user;
        user.process = std::move(p);
        users.push_back(std::move(user));
    }

    // dm and md devices built on the medium.
    for (const BlockDevice& holder : catalogue)
        for (const std::string& slave : holder.slaves)
            if (std::any_of(parts.devices.begin(), parts.devices.end(),
                            [&](const BlockDevice* d) { return d->name == slave; })) {
                MediumUser user;
                user.kind = MediumUser::Kind::Holder;
                user.source = holder.node;
                users.push_back(std::move(user));
                break;
            }

    // Mounted file systems that take their bytes from it; a file system mounted twice (a bind
    // mount) is named once.
    const TSystemRoots roots{QString::fromStdString(query.roots.proc),
                             QString::fromStdString(query.roots.sys)};
    std::set<std::string> seen(query.ignoreMounts.begin(), query.ignoreMounts.end());
    for (const MountEntry& entry : readMountInfo(query.roots.proc)) {
        if (!seen.insert(entry.numbers).second)
            continue;
        const std::optional<dev_t> fileSystem = parseNumbers(entry.numbers);
        if (!fileSystem || std::none_of(parts.identities.begin(), parts.identities.end(),
                                        [&](const TMediumIdentity& id) {
                                            return FileSystemOnMedium(id, *fileSystem, roots);
                                        }))
            continue;
        MediumUser user;
        user.kind = MediumUser::Kind::Mount;
        user.source = entry.source;
        user.mountPoint = entry.mountPoint;
        users.push_back(std::move(user));
    }
    return users;
}

}  // namespace

std::vector<MediumUser> mediumUsers(const std::string& path, const MediumUseQuery& query) {
    const std::vector<BlockDevice> catalogue = scanBlockDevices(query.roots);
    const std::optional<MediumParts> parts = partsOf(path, catalogue);
    return parts ? usersOf(*parts, catalogue, query) : std::vector<MediumUser>{};
}

std::string deviceInUse(unsigned major, unsigned minor, const MediumUseQuery& query) {
    return deviceInUse(scanBlockDevices(query.roots), major, minor, query);
}

std::string deviceInUse(const std::vector<BlockDevice>& catalogue, unsigned major, unsigned minor,
                        const MediumUseQuery& query) {
    const BlockDevice* device = findDevice(catalogue, major, minor);
    if (device == nullptr)
        return {};
    return describeUsers(device->node,
                         usersOf(partsOfDevice(*device, catalogue), catalogue, query));
}

std::string describeUsers(const std::string& path, const std::vector<MediumUser>& users) {
    std::string by;
    std::string mounts;
    for (const MediumUser& user : users) {
        switch (user.kind) {
            case MediumUser::Kind::Process:
                by += (by.empty() ? "" : ", ") + user.process.name + " (process " +
                      std::to_string(user.process.pid) + ")";
                break;
            case MediumUser::Kind::Holder:
                by += (by.empty() ? "" : ", ") + user.source;
                break;
            case MediumUser::Kind::Mount:
                // A FUSE daemon may name itself or a relative path as the source.
                mounts +=
                    (mounts.empty() ? "" : "; ") +
                    (user.source.rfind('/', 0) == 0 ? user.source : std::string("a volume of it")) +
                    " is mounted on " + user.mountPoint;
                break;
        }
    }
    if (by.empty() && mounts.empty())
        return {};
    if (by.empty())
        return path + " is in use: " + mounts;
    return path + " is in use by " + by + (mounts.empty() ? "" : "; " + mounts);
}

std::string mediumInUse(const std::string& path, const MediumUseQuery& query) {
    return describeUsers(path, mediumUsers(path, query));
}

std::vector<MediumUser> deviceUsers(const std::vector<BlockDevice>& catalogue, unsigned major,
                                    unsigned minor, const MediumUseQuery& query) {
    const BlockDevice* device = findDevice(catalogue, major, minor);
    if (device == nullptr)
        return {};
    return usersOf(partsOfDevice(*device, catalogue), catalogue, query);
}

}  // namespace platform
