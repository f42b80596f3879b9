#include "platform/devices/VolumeLock.h"
#include "platform/base/SystemErrorText.h"

#include "platform/devices/BlockCatalogue.h"
#include "platform/devices/LockFact.h"
#include "platform/devices/MediumUse.h"
#include "platform/devices/MountInfo.h"
#include "platform/devices/OtherMounts.h"
#include "platform/devices/ProcessTable.h"
#include "platform/devices/RemovableVolumes.h"
#include "platform/devices/VolumeLabel.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace platform {
namespace fs = std::filesystem;

namespace {

constexpr int kHelperWaitMs = 120000;
// How long a holder of the source may take to let go before it counts as using it: device
// probes (udev, disk utilities, device lists) open a device for a moment, most of all right
// after an unmount.
constexpr auto kBriefHolderWait = std::chrono::milliseconds(2000);

// FUSE helpers that serve one volume of a file system; only these are started again.
constexpr std::array<const char*, 5> kKnownFuseHelpers = {"ntfs-3g", "lowntfs-3g", "fusefat",
                                                          "mount.exfat-fuse", "fuse2fs"};

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The program of that name in the system folders (never looked up in PATH); empty when missing.
QString systemProgram(const QString& name) {
    for (const char* dir : {"/usr/bin", "/usr/sbin", "/bin", "/sbin", "/usr/local/bin"}) {
        const QString path = QString::fromLatin1(dir) + '/' + name;
        const QFileInfo info(path);
        if (info.isFile() && info.isExecutable())
            return info.canonicalFilePath();
    }
    return {};
}

// The helper for a file system a format may have put on the source (blkid's type names).
QString helperForType(const QString& type) {
    if (type == QLatin1String("vfat"))
        return QStringLiteral("fusefat");
    if (type == QLatin1String("ntfs"))
        return QStringLiteral("ntfs-3g");
    if (type == QLatin1String("exfat"))
        return QStringLiteral("mount.exfat-fuse");
    return {};
}

QStringList helperArgsForNew(const QString& helper, const QString& source,
                             const QString& mountPoint) {
    if (helper == QLatin1String("fusefat"))
        return {QStringLiteral("-o"), QStringLiteral("rw+"), source, mountPoint};
    return {source, mountPoint};
}

std::optional<MountEntry> topMountAt(const std::string& mountPoint) {
    std::optional<MountEntry> found;
    for (MountEntry& entry : readMountInfo())
        if (entry.mountPoint == mountPoint)
            found = std::move(entry);
    return found;
}

bool isFuseType(const std::string& type) {
    return type == "fuse" || type == "fuseblk" || type.rfind("fuse.", 0) == 0;
}

bool hasOption(const QString& options, const QString& option) {
    return options.split(',').contains(option);
}

// Options that keep a FUSE daemon in the foreground: started again with them it would never
// return, and the mount would die with the wait for it.
bool isForegroundOption(const QString& option) {
    return option == QLatin1String("no_detach") || option == QLatin1String("debug") ||
           option == QLatin1String("foreground");
}

// The daemon's arguments rebuilt to start it again in the background with absolute paths: the
// two positional arguments become the source and the mount point; "-f", "-d" and the options
// that keep it in the foreground ("no_detach", "debug") go. fusefat rewrites its option text in
// place ("rw+" reads "rw" afterwards): its write mode is restored from the mount's own state.
// nullopt when the arguments are not of that shape.
std::optional<QStringList> rebuiltArgs(const ProcessInfo& daemon, const QString& helperName,
                                       const QString& source, const QString& mountPoint,
                                       bool writable) {
    QStringList args;
    int positional = 0;
    const auto addOptions = [&](const QString& text) {
        QStringList options;
        for (QString& option : text.split(',', Qt::SkipEmptyParts)) {
            if (isForegroundOption(option))
                continue;
            if (helperName == QLatin1String("fusefat") && option == QLatin1String("rw") && writable)
                option = QStringLiteral("rw+");
            options << option;
        }
        if (!options.isEmpty())
            args << QStringLiteral("-o") << options.join(',');
    };
    for (std::size_t i = 1; i < daemon.argv.size(); ++i) {
        QString arg = qs(daemon.argv[i]);
        if (arg == QLatin1String("-f") || arg == QLatin1String("-d") ||
            arg == QLatin1String("--foreground") || arg == QLatin1String("--debug"))
            continue;
        if (arg == QLatin1String("-o") && i + 1 < daemon.argv.size()) {
            addOptions(qs(daemon.argv[++i]));
            continue;
        }
        if (arg.startsWith(QLatin1String("-o")) && arg.size() > 2) {
            addOptions(arg.mid(2));
            continue;
        }
        if (arg.startsWith('-')) {
            args << arg;
            continue;
        }
        if (positional >= 2)
            return std::nullopt;
        args << (positional++ == 0 ? source : mountPoint);
    }
    if (positional != 2)
        return std::nullopt;
    return args;
}

// The in-use check with the wait for brief holders of this lock.
MediumUseQuery briefQuery() {
    MediumUseQuery query;
    query.wait = kBriefHolderWait;
    return query;
}

// One look without a wait: after the exclusive open, moments after the check with the wait, a
// holder of the image seen now refuses the lock (a reader too: there is no time to wait it out
// again).
MediumUseQuery oneLookQuery() {
    MediumUseQuery query;
    query.wait = std::chrono::milliseconds(0);
    return query;
}

using Kind = LockFact::Kind;

std::vector<LockFact> processFacts(const std::vector<ProcessInfo>& processes) {
    std::vector<LockFact> names;
    for (const ProcessInfo& p : processes)
        names.push_back(lockFact(Kind::Process, {qs(p.name), QString::number(p.pid)}));
    return names;
}

LockFact placeFact(const OtherMount& mount) {
    if (mount.namespacePid == 0)
        return lockFact(Kind::Place, {qs(mount.mountPoint)});
    return lockFact(Kind::PlaceInNamespace, {qs(mount.mountPoint), qs(mount.processName),
                                             QString::number(mount.namespacePid)});
}

unsigned long mountFlags(const QString& options) {
    unsigned long flags = 0;
    for (const QString& option : options.split(',')) {
        if (option == QLatin1String("ro"))
            flags |= MS_RDONLY;
        else if (option == QLatin1String("nosuid"))
            flags |= MS_NOSUID;
        else if (option == QLatin1String("nodev"))
            flags |= MS_NODEV;
        else if (option == QLatin1String("noexec"))
            flags |= MS_NOEXEC;
        else if (option == QLatin1String("noatime"))
            flags |= MS_NOATIME;
        else if (option == QLatin1String("nodiratime"))
            flags |= MS_NODIRATIME;
        else if (option == QLatin1String("relatime"))
            flags |= MS_RELATIME;
        else if (option == QLatin1String("strictatime"))
            flags |= MS_STRICTATIME;
        else if (option == QLatin1String("sync"))
            flags |= MS_SYNCHRONOUS;
        else if (option == QLatin1String("dirsync"))
            flags |= MS_DIRSYNC;
    }
    return flags;
}

// The file system's own options as mount data: without what the flags say already.
QByteArray mountData(const QString& superOptions) {
    QStringList kept;
    for (const QString& option : superOptions.split(',', Qt::SkipEmptyParts))
        if (option != QLatin1String("rw") && option != QLatin1String("ro") &&
            option != QLatin1String("seclabel"))
            kept << option;
    return kept.join(',').toLocal8Bit();
}

// A device the block catalogue does not list, or one on a disk that holds the running system,
// is never written raw: the reason, or nothing when the device may be locked.
std::optional<LockFact> SystemDeviceRefusal(dev_t device, const QString& node) {
    const std::vector<BlockDevice> devices = scanBlockDevices();
    const auto listed = std::find_if(devices.begin(), devices.end(), [&](const BlockDevice& d) {
        return d.major == major(device) && d.minor == minor(device);
    });
    if (listed == devices.end())
        return lockFact(Kind::NotWritableDevice, {node});
    bool system = listed->holdsSystem;
    for (const BlockDevice& d : devices)
        system = system ||
                 (listed->partition && !d.partition && d.name == listed->parent && d.holdsSystem);
    if (system)
        return lockFact(Kind::HoldsSystem, {node});
    return std::nullopt;
}

// Who claims the block device so that an exclusive open is refused: its mounts in every mount
// namespace, its use as swap, the dm/md/loop devices built on it, and the programs holding it.
std::vector<LockFact> ClaimantsOf(dev_t device, const QString& node) {
    std::vector<LockFact> who;
    for (const OtherMount& mount : mountsOfDevice(major(device), minor(device)))
        who.push_back(lockFact(Kind::MountedAtClaim, {}, {placeFact(mount)}));
    if (std::ifstream swaps("/proc/swaps"); swaps) {
        std::string line;
        std::getline(swaps, line);  // the heading
        while (std::getline(swaps, line)) {
            const std::string path = unescapeOctal(line.substr(0, line.find_first_of(" \t")));
            struct stat info {};
            // Swap lies on a device or a local file system's file: lstat asks no FUSE daemon.
            if (::lstat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
                info.st_rdev == device)
                who.push_back(lockFact(Kind::SwapClaim));
        }
    }
    const fs::path holders = fs::path("/sys/dev/block") /
                             (std::to_string(major(device)) + ':' + std::to_string(minor(device))) /
                             "holders";
    std::error_code ec;
    for (const fs::directory_entry& holder : fs::directory_iterator(holders, ec))
        who.push_back(lockFact(Kind::HolderClaim, {qs(holder.path().filename().string())}));
    if (const std::vector<ProcessInfo> processes = processesHolding(node.toStdString());
        !processes.empty())
        who.push_back(lockFact(Kind::OpenInClaim, {}, processFacts(processes)));
    if (who.empty())
        who.push_back(lockFact(Kind::UnnamedClaim));
    return who;
}

// The source of the volume mounted at mount (the topmost entry there): the device node or image
// file the mount table names, or the removable volumes name (a FUSE daemon may name itself), or
// the file its FUSE daemon holds open; and for a FUSE mount that daemon, when it is found.
std::pair<std::string, std::optional<ProcessInfo>> sourceAndDaemon(const std::string& mount,
                                                                   const MountEntry& entry,
                                                                   bool fuse) {
    std::error_code ec;
    std::string source;
    if (!entry.source.empty() && entry.source[0] == '/' && fs::exists(entry.source, ec))
        source = fs::canonical(entry.source, ec).string();
    if (source.empty()) {
        const RemovableVolumes volumes = RemovableVolumes::current();
        if (const RemovableVolume* v = volumes.volumeOf(mount);
            v != nullptr && v->mountPoint == mount)
            source = fs::canonical(v->source, ec).string();
    }
    std::optional<ProcessInfo> daemon;
    if (!fuse)
        return {source, daemon};
    for (const ProcessInfo& candidate : fuseDaemonsOf(entry.numbers)) {
        bool serves = false;
        for (const std::string& arg : candidate.argv)
            serves = serves || namesPath(candidate, arg, mount);
        if (!serves && !source.empty())
            for (const std::string& held : filesHeldBy(candidate.pid))
                serves = serves || held == source;
        if (serves) {
            daemon = candidate;
            break;
        }
    }
    if (daemon && source.empty()) {
        // The file it holds open that its arguments name; else the only one it holds (it may
        // also hold what it inherited from the program that started it).
        const std::vector<std::string> held = filesHeldBy(daemon->pid);
        for (const std::string& arg : daemon->argv)
            for (const std::string& file : held)
                if (source.empty() && namesPath(*daemon, arg, file))
                    source = file;
        if (source.empty() && held.size() == 1)
            source = held.front();
    }
    return {source, daemon};
}

}  // namespace

VolumeLock::~VolumeLock() {
    Unlock();
}

void VolumeLock::SetFailure(std::vector<LockFact> failure) {
    m_failure = std::move(failure);
    m_error = englishText(m_failure);
}

bool VolumeLock::Fail(std::vector<LockFact> failure) {
    SetFailure(std::move(failure));
    if (m_anchorFd >= 0) {
        ::close(m_anchorFd);
        m_anchorFd = -1;
    }
    return false;
}

VolumeUse VolumeLock::UsersOf(const QString& mountPoint) {
    VolumeUse use;
    use.mountPoint = mountPoint;
    std::error_code ec;
    const std::string mount = fs::canonical(mountPoint.toStdString(), ec).string();
    if (ec) {
        use.look = VolumeUse::Look::NoPath;
        use.detail = qs(ec.message());
        return use;
    }
    use.mountPoint = qs(mount);
    const std::optional<MountEntry> entry = topMountAt(mount);
    if (!entry) {
        use.look = VolumeUse::Look::NotMounted;
        return use;
    }
    const auto [source, daemon] = sourceAndDaemon(mount, *entry, isFuseType(entry->fsType));
    if (source.empty()) {
        use.look = VolumeUse::Look::SourceUnknown;
        return use;
    }
    MediumUseQuery query = briefQuery();
    query.ignoreMounts = {entry->numbers};
    if (daemon)
        query.ignoreProcesses = {daemon->pid};
    use.source = source;
    use.users = mediumUsers(source, query);
    return use;
}

QString VolumeLock::InUse(const QString& mountPoint) {
    const VolumeUse use = UsersOf(mountPoint);
    switch (use.look) {
        case VolumeUse::Look::NoPath:
            return QStringLiteral("%1: %2").arg(use.mountPoint, use.detail);
        case VolumeUse::Look::NotMounted:
            return QStringLiteral("%1 is not a mounted volume.").arg(use.mountPoint);
        case VolumeUse::Look::SourceUnknown:
            return QStringLiteral("%1: the device or image file of this volume cannot be told.")
                .arg(use.mountPoint);
        case VolumeUse::Look::Done:
            break;
    }
    const std::string inUse = describeUsers(use.source, use.users);
    return inUse.empty() ? QString() : qs(inUse) + '.';
}

bool VolumeLock::Lock(const QString& mountPoint) {
    if (IsLocked())
        return Fail({lockFact(Kind::AlreadyLocked, {m_mountPoint})});
    m_error.clear();
    m_failure.clear();
    m_source.clear();
    m_fsType.clear();
    m_helper.clear();
    m_helperArgs.clear();
    m_mountPoint = mountPoint;

    std::error_code ec;
    const std::string mount = fs::canonical(mountPoint.toStdString(), ec).string();
    if (ec)
        return Fail({lockFact(Kind::SystemError, {mountPoint, qs(ec.message())})});
    m_mountPoint = qs(mount);
    const std::optional<MountEntry> entry = topMountAt(mount);
    if (!entry)
        return Fail({lockFact(Kind::NotMounted, {m_mountPoint})});
    m_fuse = isFuseType(entry->fsType);
    m_fsType = qs(entry->fsType);
    m_mountOptions = qs(entry->mountOptions);
    m_superOptions = qs(entry->superOptions);

    auto [source, daemon] = sourceAndDaemon(mount, *entry, m_fuse);
    if (m_fuse && !daemon)
        return Fail({lockFact(Kind::DaemonNotFound, {m_mountPoint})});
    if (source.empty())
        return Fail({lockFact(Kind::SourceUnknown, {m_mountPoint})});
    m_source = qs(source);
    struct stat identity {};
    if (::stat(source.c_str(), &identity) != 0)
        return Fail({lockFact(Kind::SystemError, {m_source, platform::systemErrorText(errno)})});
    if (!S_ISBLK(identity.st_mode) && !S_ISREG(identity.st_mode))
        return Fail({lockFact(Kind::NotDeviceOrImage, {m_source})});
    if (S_ISBLK(identity.st_mode)) {
        if (std::optional<LockFact> refusal = SystemDeviceRefusal(identity.st_rdev, m_source))
            return Fail({std::move(*refusal)});
    }
    m_probedType = qs(probeFileSystemType(source));

    if (daemon) {
        const QString name = qs(fs::path(daemon->executable).filename().string());
        const bool known = std::any_of(kKnownFuseHelpers.begin(), kKnownFuseHelpers.end(),
                                       [&](const char* helper) { return name == helper; });
        const QString program = known ? systemProgram(name) : QString();
        if (program.isEmpty() || program != qs(daemon->executable) || daemon->uid != ::geteuid())
            return Fail({lockFact(Kind::UnknownHelper, {m_mountPoint, qs(daemon->executable)})});
        const auto args = rebuiltArgs(*daemon, name, m_source, m_mountPoint,
                                      !hasOption(m_mountOptions, QStringLiteral("ro")));
        if (!args)
            return Fail({lockFact(Kind::UnrepeatableHelper, {m_mountPoint, name})});
        m_helper = program;
        m_helperArgs = *args;
    }

    // Another mount of the same file system (a bind mount, a copy in another mount namespace)
    // keeps it alive after this one is unmounted: its daemon would never end, and the source
    // would still be written through it.
    if (const std::vector<OtherMount> others = otherMountsOf(entry->numbers, mount);
        !others.empty()) {
        std::vector<LockFact> where;
        for (const OtherMount& other : others)
            where.push_back(placeFact(other));
        return Fail({lockFact(Kind::AlsoMounted, {m_mountPoint}, std::move(where))});
    }

    // Nothing but this mount and its daemon may use the source: another mount of it, a loop
    // device over the image mounted elsewhere, a program holding it would race the raw writes.
    MediumUseQuery query = briefQuery();
    query.ignoreMounts = {entry->numbers};
    if (daemon)
        query.ignoreProcesses = {daemon->pid};
    if (std::vector<MediumUser> users = mediumUsers(source, query); !users.empty()) {
        LockFact refusal = lockFact(Kind::InUseLeftMounted);
        refusal.source = source;
        refusal.users = std::move(users);
        return Fail({std::move(refusal)});
    }

    if (S_ISBLK(identity.st_mode))
        m_anchorFd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (const int dir = ::open(mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::syncfs(dir);
        ::close(dir);
    }
    if (!Unmount())
        return Fail(m_failure);
    m_unmounted = true;
    // From here on the volume is unmounted: every failure mounts it again as it was.
    const auto failUnmounted = [this](std::vector<LockFact> refusal) {
        const bool remounted = Remount();
        if (remounted)
            refusal.push_back(lockFact(Kind::MountedAgain));
        else
            refusal.insert(refusal.end(), m_failure.begin(), m_failure.end());
        return Fail(std::move(refusal));
    };
    if (daemon) {
        const auto deadline = std::chrono::steady_clock::now() + m_daemonExitWait;
        while (processAlive(daemon->pid, daemon->startTime)) {
            if (std::chrono::steady_clock::now() > deadline)
                return failUnmounted(
                    {lockFact(Kind::DaemonDidNotEnd,
                              {m_mountPoint, qs(daemon->name), QString::number(daemon->pid)})});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    m_blockSource = S_ISBLK(identity.st_mode);
    m_identity = m_blockSource ? std::pair<quint64, quint64>(identity.st_rdev, 0)
                               : std::pair<quint64, quint64>(identity.st_dev, identity.st_ino);
    if (!OpenExclusive())
        return failUnmounted(m_failure);
    // What the file system wrote reaches the medium before any raw write: the source's own
    // flush (for a loop device, of its backing file too) in place of a sync of every file
    // system of the machine.
    if (::fdatasync(m_fd) != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        return failUnmounted(
            {lockFact(Kind::SystemError, {m_source, platform::systemErrorText(error)})});
    }
    return true;
}

bool VolumeLock::OpenExclusive() {
    const QByteArray source = m_source.toLocal8Bit();
    const int fd = ::open(source.constData(), O_RDWR | O_EXCL | O_CLOEXEC);
    const int openError = errno;
    std::optional<LockFact> refusal;
    struct stat opened {};
    if (fd < 0) {
        refusal =
            openError == EBUSY && m_blockSource
                ? lockFact(Kind::InUseBySystem, {m_source},
                           ClaimantsOf(static_cast<dev_t>(m_identity.first), m_source))
                : lockFact(Kind::SystemError, {m_source, platform::systemErrorText(openError)});
    } else if (::fstat(fd, &opened) != 0 ||
               (m_blockSource ? !S_ISBLK(opened.st_mode) ||
                                    static_cast<quint64>(opened.st_rdev) != m_identity.first
                              : !S_ISREG(opened.st_mode) ||
                                    static_cast<quint64>(opened.st_dev) != m_identity.first ||
                                    static_cast<quint64>(opened.st_ino) != m_identity.second)) {
        refusal = lockFact(Kind::Changed, {m_source});
    } else if (!m_blockSource) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            refusal = lockFact(Kind::Flocked, {m_source});
        else if (std::vector<MediumUser> users = mediumUsers(source.toStdString(), oneLookQuery());
                 !users.empty()) {
            refusal = lockFact(Kind::InUse);
            refusal->source = source.toStdString();
            refusal->users = std::move(users);
        }
    }
    if (refusal) {
        if (fd >= 0)
            ::close(fd);
        SetFailure({std::move(*refusal)});
        return false;
    }
    m_fd = fd;
    return true;
}

bool VolumeLock::HandOver(const std::function<bool()>& tool) {
    if (!IsLocked()) {
        SetFailure({lockFact(Kind::NotLocked, {m_mountPoint})});
        return false;
    }
    if (!m_blockSource)
        return tool();
    ::fdatasync(m_fd);
    ::close(m_fd);
    m_fd = -1;
    const bool ran = tool();
    if (!OpenExclusive()) {
        std::vector<LockFact> refusal = m_failure;
        if (Remount())
            refusal.push_back(lockFact(Kind::MountedAgain));
        else
            refusal.insert(refusal.end(), m_failure.begin(), m_failure.end());
        SetFailure(std::move(refusal));
        if (m_anchorFd >= 0) {
            ::close(m_anchorFd);
            m_anchorFd = -1;
        }
        return false;
    }
    return ran;
}

bool VolumeLock::Unmount() {
    const QByteArray mount = m_mountPoint.toLocal8Bit();
    if (::geteuid() == 0) {
        if (::umount2(mount.constData(), 0) == 0)
            return true;
        const int error = errno;
        if (error == EBUSY) {
            const std::vector<ProcessInfo> users = processesInside(mount.toStdString());
            SetFailure({users.empty()
                            ? lockFact(Kind::Busy, {m_mountPoint})
                            : lockFact(Kind::BusyBy, {m_mountPoint}, processFacts(users))});
        } else {
            SetFailure(
                {lockFact(Kind::NotUnmounted, {m_mountPoint, platform::systemErrorText(error)})});
        }
        return false;
    }
    const bool ok = m_fuse ? RunHelper(systemProgram(QStringLiteral("fusermount3")).isEmpty()
                                           ? QStringLiteral("fusermount")
                                           : QStringLiteral("fusermount3"),
                                       {QStringLiteral("-u"), m_mountPoint})
                           : RunHelper(QStringLiteral("udisksctl"),
                                       {QStringLiteral("unmount"), QStringLiteral("-b"), m_source});
    if (!ok) {
        SetFailure({lockFact(Kind::NotUnmounted, {m_mountPoint}, m_failure)});
        return false;
    }
    // A helper that says it unmounted while the volume stays mounted: the kernel kept it busy.
    if (MountedHere()) {
        SetFailure(
            {lockFact(Kind::NotUnmounted, {m_mountPoint, platform::systemErrorText(EBUSY)})});
        return false;
    }
    return true;
}

bool VolumeLock::MountedHere() const {
    return topMountAt(m_mountPoint.toStdString()).has_value();
}

bool VolumeLock::RunHelper(const QString& program, const QStringList& args) {
    const QString path = program.startsWith('/') ? program : systemProgram(program);
    if (path.isEmpty()) {
        SetFailure({lockFact(Kind::NotInstalled, {program})});
        return false;
    }
    // The output goes to a file: a helper that leaves a daemon behind must not hold a pipe.
    QTemporaryFile output;
    if (!output.open()) {
        SetFailure({lockFact(Kind::NoRoomForOutput, {program})});
        return false;
    }
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(output.fileName());
    process.setStandardErrorFile(output.fileName(), QIODevice::Append);
    process.start(path, args);
    if (!process.waitForStarted(kHelperWaitMs)) {
        SetFailure({lockFact(Kind::NotStarted, {program, process.errorString()})});
        return false;
    }
    if (!process.waitForFinished(kHelperWaitMs)) {
        process.kill();
        process.waitForFinished();
        SetFailure({lockFact(Kind::DidNotFinish, {program})});
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(output.readAll()).trimmed();
        SetFailure({said.isEmpty() ? lockFact(Kind::HelperFailed, {program})
                                   : lockFact(Kind::HelperFailedSaying, {program, said})});
        return false;
    }
    return true;
}

bool VolumeLock::Remount() {
    if (MountedHere())
        return true;
    const QString type = qs(probeFileSystemType(m_source.toStdString()));
    const bool changed = type != m_probedType;
    QString helper = m_helper;
    QStringList args = m_helperArgs;
    if (m_fuse && changed) {
        const QString name = helperForType(type);
        helper = name.isEmpty() ? QString() : systemProgram(name);
        args = helperArgsForNew(name, m_source, m_mountPoint);
    }
    if (!m_fuse && ::geteuid() == 0) {
        const QByteArray source = m_source.toLocal8Bit();
        const QByteArray mount = m_mountPoint.toLocal8Bit();
        const QByteArray fsType = (changed ? type : m_fsType).toLocal8Bit();
        const QByteArray data = changed ? QByteArray() : mountData(m_superOptions);
        const unsigned long flags = mountFlags(m_mountOptions);
        if (::mount(source.constData(), mount.constData(), fsType.constData(), flags,
                    data.isEmpty() ? nullptr : data.constData()) == 0)
            return true;
        const int error = errno;
        SetFailure({lockFact(Kind::NotMountedAgainAt,
                             {m_source, m_mountPoint, platform::systemErrorText(error)})});
        // A file system this kernel does not have may still have a FUSE helper.
        const QString name = helperForType(type);
        if (error != ENODEV || name.isEmpty())
            return false;
        helper = systemProgram(name);
        args = helperArgsForNew(name, m_source, m_mountPoint);
    } else if (!m_fuse) {
        if (RunHelper(QStringLiteral("udisksctl"),
                      {QStringLiteral("mount"), QStringLiteral("-b"), m_source}))
            return true;
        SetFailure({lockFact(Kind::NotMountedAgain, {m_source}, m_failure)});
        return false;
    }
    if (helper.isEmpty()) {
        SetFailure({type.isEmpty() ? lockFact(Kind::NoMounterNone, {m_source, m_mountPoint})
                                   : lockFact(Kind::NoMounterFor, {m_source, m_mountPoint, type})});
        return false;
    }
    if (!RunHelper(helper, args)) {
        SetFailure({lockFact(Kind::NotMountedAgainAt, {m_source, m_mountPoint}, m_failure)});
        return false;
    }
    if (!MountedHere()) {
        SetFailure({lockFact(Kind::NotMountedAgainPlain, {m_source, m_mountPoint})});
        return false;
    }
    return true;
}

bool VolumeLock::Unlock() {
    if (m_fd < 0)
        return true;
    bool ok = true;
    std::vector<LockFact> error;
    if (::fdatasync(m_fd) != 0) {
        error.push_back(lockFact(Kind::NotFlushed, {m_source, platform::systemErrorText(errno)}));
        ok = false;
    }
    if (::close(m_fd) != 0 && ok) {
        error.push_back(lockFact(Kind::NotClosed, {m_source, platform::systemErrorText(errno)}));
        ok = false;
    }
    m_fd = -1;
    if (!Remount()) {
        error.insert(error.end(), m_failure.begin(), m_failure.end());
        ok = false;
    }
    if (m_anchorFd >= 0) {
        ::close(m_anchorFd);
        m_anchorFd = -1;
    }
    SetFailure(std::move(error));
    return ok;
}

}  // namespace platform
