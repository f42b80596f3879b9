#include "platform/devices/MediumIdentity.h"

#include "platform/base/PathText.h"
#include "platform/devices/LoopBacking.h"
#include "platform/devices/MountInfo.h"
#include "platform/devices/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <set>
#include <utility>

#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

TSystemRoots& roots() {
    static TSystemRoots current;
    return current;
}

using FileId = std::pair<dev_t, ino_t>;

// Everything a file system (or a medium) takes its bytes from; unknown when a loop device
// among them would not tell what it reads.
struct Sources {
    std::set<dev_t> devices;
    std::set<FileId> files;
    bool unknown = false;
};

// How long a loop device may take to tell what it reads (see LoopBacking.h).
constexpr auto kLoopPatience = std::chrono::milliseconds(2000);

bool statPath(const QString& path, struct stat& info) {
    return !path.isEmpty() && ::stat(platform::nativePath(path).constData(), &info) == 0;
}

// The whole of a small kernel file; proc files claim a size of 0, so this reads to the end.
QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A device number as sysfs writes it ("8:17\n").
std::optional<dev_t> parseDeviceNumber(const QByteArray& text) {
    return platform::parseDeviceNumbers(text.trimmed().toStdString());
}

void addBlockDevice(const TSystemRoots& r, dev_t device, Sources& out, int depth);

// Whether a path the kernel names may be asked about: by its text it lies on a local file system
// (a FUSE daemon that hangs would stall the look).
bool mayAsk(const TSystemRoots& r, const QString& path) {
    const std::vector<platform::MountEntry> mounts = platform::readMountInfo(r.proc.toStdString());
    const std::string text = platform::nativePath(path).toStdString();
    const platform::MountEntry* mount = platform::mountHoldingPath(mounts, text);
    return mount != nullptr && platform::isLocalType(mount->fsType);
}

// A path named by the kernel (a loop's backing file, a mount's source): a block device joins
// the devices, a regular file the files. A name that does not resolve adds nothing.
void addNamedSource(const TSystemRoots& r, const QString& path, Sources& out, int depth) {
    struct stat info {};
    if (!path.startsWith(QLatin1Char('/')) || !mayAsk(r, path) || !statPath(path, info))
        return;
    if (S_ISBLK(info.st_mode))
        addBlockDevice(r, info.st_rdev, out, depth + 1);
    else if (S_ISREG(info.st_mode))
        out.files.insert({info.st_dev, info.st_ino});
}

// The device itself, the disk of a partition, the devices it is built on and the files behind
// loop devices among them.
void addBlockDevice(const TSystemRoots& r, dev_t device, Sources& out, int depth) {
    if (depth > 16 || !out.devices.insert(device).second)
        return;
    const QString sys =
        r.sys + QStringLiteral("/dev/block/%1:%2").arg(major(device)).arg(minor(device));
    const QString real = QFileInfo(sys).canonicalFilePath();
    if (real.isEmpty())
        return;
    if (QFileInfo::exists(real + QStringLiteral("/partition"))) {
        if (const auto disk =
                parseDeviceNumber(readSmallFile(QFileInfo(real).path() + QStringLiteral("/dev"))))
            addBlockDevice(r, *disk, out, depth + 1);
    }
    const QDir slaves(real + QStringLiteral("/slaves"));
    for (const QString& name : slaves.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (const auto slave =
                parseDeviceNumber(readSmallFile(slaves.filePath(name) + QStringLiteral("/dev"))))
            addBlockDevice(r, *slave, out, depth + 1);
    }
    // A loop device's file by the kernel's identity of it, wherever it lies.
    const QByteArray backing = readSmallFile(real + QStringLiteral("/loop/backing_file")).trimmed();
    if (backing.isEmpty())
        return;
    const QString node = QStringLiteral("/dev/") + QFileInfo(real).fileName();
    const platform::LoopAnswer answer = platform::askLoopBacking(
        device, platform::nativePath(node).toStdString(),
        readSmallFile(real + QStringLiteral("/diskseq")).trimmed().toULongLong(),
        backing.toStdString(), kLoopPatience);
    if (answer.state == platform::LoopAnswer::State::Backing) {
        if (answer.backing.device != 0)
            addBlockDevice(r, answer.backing.device, out, depth + 1);
        else
            out.files.insert({answer.backing.fileSystem, answer.backing.inode});
    } else if (answer.state != platform::LoopAnswer::State::Detached) {
        out.unknown = true;
    }
}

// The mount of the file system with device number fileSystem (the first one listed).
std::optional<platform::MountEntry> mountOf(const TSystemRoots& r, dev_t fileSystem) {
    const std::string number =
        std::to_string(major(fileSystem)) + ':' + std::to_string(minor(fileSystem));
    for (platform::MountEntry& entry : platform::readMountInfo(r.proc.toStdString()))
        if (entry.numbers == number)
            return std::move(entry);
    return std::nullopt;
}

// The files and block devices held open by the daemons that serve the FUSE file system with
// device number fileSystem: those with /dev/fuse open for its connection (the mount's minor
// number), or, where the kernel does not say, every daemon. Read from the kernel's account of
// the descriptors: no file system is asked, so a stalled daemon cannot stall the look.
void addFuseDaemonFiles(const TSystemRoots& r, dev_t fileSystem, Sources& out,
                        const std::vector<platform::ProcessHolds>* held) {
    const std::vector<platform::ProcessHolds> read =
        held != nullptr ? std::vector<platform::ProcessHolds>()
                        : platform::heldObjects(false, r.proc.toStdString());
    for (const platform::ProcessHolds& process : held != nullptr ? *held : read) {
        const bool serves = std::any_of(
            process.objects.begin(), process.objects.end(), [&](const platform::HeldObject& o) {
                return o.fuseDevice && (o.fuseConnection < 0 ||
                                        o.fuseConnection == platform::fuseConnectionOf(fileSystem));
            });
        if (!serves)
            continue;
        for (const platform::HeldObject& object : process.objects) {
            if (object.blockDevice)
                addBlockDevice(r, object.rdev, out, 1);
            else if (!object.fuseDevice)
                out.files.insert({object.fileSystem, object.inode});
        }
    }
}

Sources sourcesOfFileSystem(const TSystemRoots& r, dev_t fileSystem,
                            const std::vector<platform::ProcessHolds>* held) {
    Sources out;
    addBlockDevice(r, fileSystem, out, 0);
    if (const std::optional<platform::MountEntry> mount = mountOf(r, fileSystem)) {
        addNamedSource(r, QFile::decodeName(QByteArray::fromStdString(mount->source)), out, 0);
        if (platform::isFuseType(mount->fsType))
            addFuseDaemonFiles(r, fileSystem, out, held);
    }
    return out;
}

Sources sourcesOfMedium(const TSystemRoots& r, const TMediumIdentity& medium) {
    Sources out;
    if (medium.blockDevice)
        addBlockDevice(r, medium.rdev, out, 0);
    else
        out.files.insert({medium.fileDevice, medium.inode});
    return out;
}

// True when the file system's sources reach the medium: one of its devices is the medium's
// node (or a partition of it), or one of its files is the medium's image or the file behind
// the medium's loop device.
bool fileSystemOnMedium(const TSystemRoots& r, const TMediumIdentity& medium, dev_t fileSystem,
                        const std::vector<platform::ProcessHolds>* held = nullptr) {
    const Sources fs = sourcesOfFileSystem(r, fileSystem, held);
    const Sources source = sourcesOfMedium(r, medium);
    // What a loop device under either reads cannot be told: it may be the medium.
    if (fs.unknown || source.unknown)
        return true;
    if (medium.blockDevice && fs.devices.count(medium.rdev) != 0)
        return true;
    for (const FileId& file : source.files)
        if (fs.files.count(file) != 0)
            return true;
    return false;
}

// The file system device of path, or of its nearest existing parent.
std::optional<dev_t> fileSystemOf(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (;;) {
        struct stat info {};
        if (statPath(current, info))
            return info.st_dev;
        if (current == QLatin1String("/"))
            return std::nullopt;
        current = QFileInfo(current).path();
    }
}

}  // namespace

const TSystemRoots& SystemRoots() {
    return roots();
}

ScopedSystemRoots::ScopedSystemRoots(TSystemRoots roots) : previous_(::roots()) {
    ::roots() = std::move(roots);
}

ScopedSystemRoots::~ScopedSystemRoots() {
    roots() = previous_;
}

std::optional<TMediumIdentity> MediumIdentityOfDescriptor(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return std::nullopt;
    TMediumIdentity id;
    if (S_ISBLK(info.st_mode)) {
        id.blockDevice = true;
        id.rdev = info.st_rdev;
    } else {
        id.fileDevice = info.st_dev;
        id.inode = info.st_ino;
    }
    return id;
}

bool OverwritesMedium(const TMediumIdentity& medium, const struct stat& info) {
    if (S_ISBLK(info.st_mode)) {
        // The medium's node, a partition of it, the disk it is a partition of, or a loop
        // device over the medium's image.
        const Sources node = [&] {
            Sources s;
            addBlockDevice(roots(), info.st_rdev, s, 0);
            return s;
        }();
        const Sources source = sourcesOfMedium(roots(), medium);
        if (node.unknown || source.unknown)
            return true;
        if (medium.blockDevice &&
            (node.devices.count(medium.rdev) != 0 || source.devices.count(info.st_rdev) != 0))
            return true;
        for (const FileId& file : source.files)
            if (node.files.count(file) != 0)
                return true;
        return false;
    }
    if (sourcesOfMedium(roots(), medium).files.count({info.st_dev, info.st_ino}) != 0)
        return true;
    return fileSystemOnMedium(roots(), medium, info.st_dev);
}

bool FolderOnMedium(const TMediumIdentity& medium, const QString& folder) {
    const std::optional<dev_t> fileSystem = fileSystemOf(folder);
    return fileSystem && fileSystemOnMedium(roots(), medium, *fileSystem);
}

bool FileSystemOnMedium(const TMediumIdentity& medium, dev_t fileSystem,
                        const TSystemRoots& systemRoots) {
    return fileSystemOnMedium(systemRoots, medium, fileSystem);
}

bool FileSystemOnMedium(const TMediumIdentity& medium, dev_t fileSystem,
                        const TSystemRoots& systemRoots,
                        const std::vector<platform::ProcessHolds>& held) {
    return fileSystemOnMedium(systemRoots, medium, fileSystem, &held);
}

bool PathOnMedium(const TMediumIdentity& medium, const QString& path) {
    struct stat info {};
    return statPath(path, info) && OverwritesMedium(medium, info);
}
