#include "platform/devices/VolumeLock.h"
#include "platform/base/SystemErrorText.h"

#include "platform/devices/BlockCatalogue.h"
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

QString namesOf(const std::vector<ProcessInfo>& processes) {
    QStringList names;
    for (const ProcessInfo& p : processes)
        names << QStringLiteral("%1 (process %2)").arg(qs(p.name)).arg(p.pid);
    return names.join(QStringLiteral(", "));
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
// is never written raw: the reason, or empty when the device may be locked.
QString SystemDeviceRefusal(dev_t device, const QString& node) {
    const std::vector<BlockDevice> devices = scanBlockDevices();
    const auto listed = std::find_if(devices.begin(), devices.end(), [&](const BlockDevice& d) {
        return d.major == major(device) && d.minor == minor(device);
    });
    if (listed == devices.end())
        return QStringLiteral("%1 is not a device this program may write to.").arg(node);
    bool system = listed->holdsSystem;
    for (const BlockDevice& d : devices)
        system = system ||
                 (listed->partition && !d.partition && d.name == listed->parent && d.holdsSystem);
    return system ? QStringLiteral("%1 holds the running system; it is never written to.").arg(node)
                  : QString();
}

// Who claims the block device so that an exclusive open is refused: its mounts in every mount
// namespace, its use as swap, the dm/md/loop devices built on it, and the programs holding it.
QString ClaimantsOf(dev_t device, const QString& node) {
    QStringList who;
    for (const OtherMount& mount : mountsOfDevice(major(device), minor(device)))
        who << QStringLiteral("mounted at %1").arg(qs(describeMount(mount)));
    if (std::ifstream swaps("/proc/swaps"); swaps) {
        std::string line;
        std::getline(swaps, line);  // the heading
        while (std::getline(swaps, line)) {
            const std::string path = unescapeOctal(line.substr(0, line.find_first_of(" \t")));
            struct stat info {};
            // Swap lies on a device or a local file system's file: lstat asks no FUSE daemon.
            if (::lstat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
                info.st_rdev == device)
                who << QStringLiteral("used as swap");
        }
    }
    const fs::path holders = fs::path("/sys/dev/block") /
                             (std::to_string(major(device)) + ':' + std::to_string(minor(device))) /
                             "holders";
    std::error_code ec;
    for (const fs::directory_entry& holder : fs::directory_iterator(holders, ec))
        who << QStringLiteral("held by /dev/%1").arg(qs(holder.path().filename().string()));
    if (const std::vector<ProcessInfo> processes = processesHolding(node.toStdString());
        !processes.empty())
        who << QStringLiteral("open in %1").arg(namesOf(processes));
    return who.isEmpty() ? QStringLiteral("claimed by the kernel for a use it does not name")
                         : who.join(QStringLiteral(", "));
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

bool VolumeLock::Fail(const QString& error) {
    m_error = error;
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
        return Fail(QStringLiteral("%1: the volume is locked already.").arg(m_mountPoint));
    m_error.clear();
    m_refusingUsers.clear();
    m_refusedSource.clear();
    m_source.clear();
    m_fsType.clear();
    m_helper.clear();
    m_helperArgs.clear();
    m_mountPoint = mountPoint;

    std::error_code ec;
    const std::string mount = fs::canonical(mountPoint.toStdString(), ec).string();
    if (ec)
        return Fail(QStringLiteral("%1: %2").arg(mountPoint, qs(ec.message())));
    m_mountPoint = qs(mount);
    const std::optional<MountEntry> entry = topMountAt(mount);
    if (!entry)
        return Fail(QStringLiteral("%1 is not a mounted volume.").arg(m_mountPoint));
    m_fuse = isFuseType(entry->fsType);
    m_fsType = qs(entry->fsType);
    m_mountOptions = qs(entry->mountOptions);
    m_superOptions = qs(entry->superOptions);

    auto [source, daemon] = sourceAndDaemon(mount, *entry, m_fuse);
    if (m_fuse && !daemon)
        return Fail(
            QStringLiteral("%1: the program serving this volume cannot be found, so it could "
                           "not be mounted again; the volume is left as it is.")
                .arg(m_mountPoint));
    if (source.empty())
        return Fail(QStringLiteral("%1: the device or image file of this volume cannot be told; "
                                   "the volume is left as it is.")
                        .arg(m_mountPoint));
    m_source = qs(source);
    struct stat identity {};
    if (::stat(source.c_str(), &identity) != 0)
        return Fail(QStringLiteral("%1: %2").arg(m_source, platform::systemErrorText(errno)));
    if (!S_ISBLK(identity.st_mode) && !S_ISREG(identity.st_mode))
        return Fail(QStringLiteral("%1 is neither a device nor an image file.").arg(m_source));
    if (S_ISBLK(identity.st_mode)) {
        if (const QString refusal = SystemDeviceRefusal(identity.st_rdev, m_source);
            !refusal.isEmpty())
            return Fail(refusal);
    }
    m_probedType = qs(probeFileSystemType(source));

    if (daemon) {
        const QString name = qs(fs::path(daemon->executable).filename().string());
        const bool known = std::any_of(kKnownFuseHelpers.begin(), kKnownFuseHelpers.end(),
                                       [&](const char* helper) { return name == helper; });
        const QString program = known ? systemProgram(name) : QString();
        if (program.isEmpty() || program != qs(daemon->executable) || daemon->uid != ::geteuid())
            return Fail(QStringLiteral("%1 is served by %2, which this program does not start "
                                       "again; the volume is left mounted.")
                            .arg(m_mountPoint, qs(daemon->executable)));
        const auto args = rebuiltArgs(*daemon, name, m_source, m_mountPoint,
                                      !hasOption(m_mountOptions, QStringLiteral("ro")));
        if (!args)
            return Fail(QStringLiteral("%1 is served by %2 started in a way this program cannot "
                                       "repeat; the volume is left mounted.")
                            .arg(m_mountPoint, name));
        m_helper = program;
        m_helperArgs = *args;
    }

    // Another mount of the same file system (a bind mount, a copy in another mount namespace)
    // keeps it alive after this one is unmounted: its daemon would never end, and the source
    // would still be written through it.
    if (const std::vector<OtherMount> others = otherMountsOf(entry->numbers, mount);
        !others.empty()) {
        QStringList where;
        for (const OtherMount& other : others)
            where << qs(describeMount(other));
        return Fail(QStringLiteral("%1 is also mounted at %2; the volume is left mounted.")
                        .arg(m_mountPoint, where.join(QStringLiteral(", "))));
    }

    // Nothing but this mount and its daemon may use the source: another mount of it, a loop
    // device over the image mounted elsewhere, a program holding it would race the raw writes.
    MediumUseQuery query = briefQuery();
    query.ignoreMounts = {entry->numbers};
    if (daemon)
        query.ignoreProcesses = {daemon->pid};
    if (std::vector<MediumUser> users = mediumUsers(source, query); !users.empty()) {
        m_refusingUsers = std::move(users);
        m_refusedSource = source;
        return Fail(QStringLiteral("%1; the volume is left mounted.")
                        .arg(qs(describeUsers(source, m_refusingUsers))));
    }

    if (S_ISBLK(identity.st_mode))
        m_anchorFd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (const int dir = ::open(mount.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::syncfs(dir);
        ::close(dir);
    }
    if (!Unmount())
        return Fail(m_error);
    m_unmounted = true;
    // From here on the volume is unmounted: every failure mounts it again as it was.
    const auto failUnmounted = [this](const QString& refusal) {
        const bool remounted = Remount();
        return Fail(refusal + (remounted ? QStringLiteral(" The volume was mounted again.")
                                         : QStringLiteral(" ") + m_error));
    };
    if (daemon) {
        const auto deadline = std::chrono::steady_clock::now() + m_daemonExitWait;
        while (processAlive(daemon->pid, daemon->startTime)) {
            if (std::chrono::steady_clock::now() > deadline)
                return failUnmounted(
                    QStringLiteral("%1: %2 (process %3) serving the volume did not end after the "
                                   "volume was unmounted; nothing was written.")
                        .arg(m_mountPoint, qs(daemon->name))
                        .arg(daemon->pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    m_blockSource = S_ISBLK(identity.st_mode);
    m_identity = m_blockSource ? std::pair<quint64, quint64>(identity.st_rdev, 0)
                               : std::pair<quint64, quint64>(identity.st_dev, identity.st_ino);
    if (!OpenExclusive())
        return failUnmounted(m_error);
    // What the file system wrote reaches the medium before any raw write: the source's own
    // flush (for a loop device, of its backing file too) in place of a sync of every file
    // system of the machine.
    if (::fdatasync(m_fd) != 0) {
        const QString refusal =
            QStringLiteral("%1: %2").arg(m_source, platform::systemErrorText(errno));
        ::close(m_fd);
        m_fd = -1;
        return failUnmounted(refusal);
    }
    return true;
}

bool VolumeLock::OpenExclusive() {
    const QByteArray source = m_source.toLocal8Bit();
    const int fd = ::open(source.constData(), O_RDWR | O_EXCL | O_CLOEXEC);
    const int openError = errno;
    QString refusal;
    struct stat opened {};
    if (fd < 0) {
        refusal =
            openError == EBUSY && m_blockSource
                ? QStringLiteral("%1 is in use by the system: %2.")
                      .arg(m_source, ClaimantsOf(static_cast<dev_t>(m_identity.first), m_source))
                : QStringLiteral("%1: %2").arg(m_source, platform::systemErrorText(openError));
    } else if (::fstat(fd, &opened) != 0 ||
               (m_blockSource ? !S_ISBLK(opened.st_mode) ||
                                    static_cast<quint64>(opened.st_rdev) != m_identity.first
                              : !S_ISREG(opened.st_mode) ||
                                    static_cast<quint64>(opened.st_dev) != m_identity.first ||
                                    static_cast<quint64>(opened.st_ino) != m_identity.second)) {
        refusal = QStringLiteral("%1 changed while it was being locked.").arg(m_source);
    } else if (!m_blockSource) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            refusal = QStringLiteral("%1 is locked by another program.").arg(m_source);
        else if (const std::string inUse = mediumInUse(source.toStdString(), oneLookQuery());
                 !inUse.empty())
            refusal = qs(inUse) + '.';
    }
    if (!refusal.isEmpty()) {
        if (fd >= 0)
            ::close(fd);
        m_error = refusal;
        return false;
    }
    m_fd = fd;
    return true;
}

bool VolumeLock::HandOver(const std::function<bool()>& tool) {
    if (!IsLocked()) {
        m_error = QStringLiteral("%1: the volume is not locked.").arg(m_mountPoint);
        return false;
    }
    if (!m_blockSource)
        return tool();
    ::fdatasync(m_fd);
    ::close(m_fd);
    m_fd = -1;
    const bool ran = tool();
    if (!OpenExclusive()) {
        const QString refusal = m_error;
        m_error = refusal + (Remount() ? QStringLiteral(" The volume was mounted again.")
                                       : QStringLiteral(" ") + m_error);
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
            m_error = users.empty()
                          ? QStringLiteral(
                                "%1 is in use (a file or folder on it is open); the "
                                "volume is left mounted.")
                                .arg(m_mountPoint)
                          : QStringLiteral("%1 is in use by %2; the volume is left mounted.")
                                .arg(m_mountPoint, namesOf(users));
        } else {
            m_error = QStringLiteral("%1 could not be unmounted: %2")
                          .arg(m_mountPoint, platform::systemErrorText(error));
        }
        return false;
    }
    const bool ok = m_fuse ? RunHelper(systemProgram(QStringLiteral("fusermount3")).isEmpty()
                                           ? QStringLiteral("fusermount")
                                           : QStringLiteral("fusermount3"),
                                       {QStringLiteral("-u"), m_mountPoint})
                           : RunHelper(QStringLiteral("udisksctl"),
                                       {QStringLiteral("unmount"), QStringLiteral("-b"), m_source});
    if (!ok)
        m_error = QStringLiteral("%1 could not be unmounted: %2").arg(m_mountPoint, m_error);
    return ok && !MountedHere();
}

bool VolumeLock::MountedHere() const {
    return topMountAt(m_mountPoint.toStdString()).has_value();
}

bool VolumeLock::RunHelper(const QString& program, const QStringList& args) {
    const QString path = program.startsWith('/') ? program : systemProgram(program);
    if (path.isEmpty()) {
        m_error = QStringLiteral("%1 is not installed.").arg(program);
        return false;
    }
    // The output goes to a file: a helper that leaves a daemon behind must not hold a pipe.
    QTemporaryFile output;
    if (!output.open()) {
        m_error = QStringLiteral("%1 could not be started: no room for its output.").arg(program);
        return false;
    }
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(output.fileName());
    process.setStandardErrorFile(output.fileName(), QIODevice::Append);
    process.start(path, args);
    if (!process.waitForStarted(kHelperWaitMs)) {
        m_error = QStringLiteral("%1 could not be started: %2").arg(program, process.errorString());
        return false;
    }
    if (!process.waitForFinished(kHelperWaitMs)) {
        process.kill();
        process.waitForFinished();
        m_error = QStringLiteral("%1 did not finish.").arg(program);
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(output.readAll()).trimmed();
        m_error =
            QStringLiteral("%1 failed%2")
                .arg(program, said.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + said);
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
        m_error = QStringLiteral("%1 could not be mounted again at %2: %3")
                      .arg(m_source, m_mountPoint, platform::systemErrorText(error));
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
        m_error = QStringLiteral("%1 could not be mounted again: %2").arg(m_source, m_error);
        return false;
    }
    if (helper.isEmpty()) {
        m_error =
            QStringLiteral(
                "%1 could not be mounted again at %2: no program here mounts "
                "its file system (%3).")
                .arg(m_source, m_mountPoint, type.isEmpty() ? QStringLiteral("none found") : type);
        return false;
    }
    if (!RunHelper(helper, args)) {
        m_error = QStringLiteral("%1 could not be mounted again at %2: %3")
                      .arg(m_source, m_mountPoint, m_error);
        return false;
    }
    if (!MountedHere()) {
        m_error =
            QStringLiteral("%1 could not be mounted again at %2.").arg(m_source, m_mountPoint);
        return false;
    }
    return true;
}

bool VolumeLock::Unlock() {
    if (m_fd < 0)
        return true;
    bool ok = true;
    QString error;
    if (::fdatasync(m_fd) != 0) {
        error = QStringLiteral("%1 could not be flushed: %2")
                    .arg(m_source, platform::systemErrorText(errno));
        ok = false;
    }
    if (::close(m_fd) != 0 && ok) {
        error = QStringLiteral("%1 could not be closed: %2")
                    .arg(m_source, platform::systemErrorText(errno));
        ok = false;
    }
    m_fd = -1;
    if (!Remount()) {
        error = error.isEmpty() ? m_error : error + ' ' + m_error;
        ok = false;
    }
    if (m_anchorFd >= 0) {
        ::close(m_anchorFd);
        m_anchorFd = -1;
    }
    m_error = error;
    return ok;
}

}  // namespace platform
