// The erase window on real loop devices, as the device list of this machine finds them: the
// whole medium becomes zeros (512- and 4096-byte sectors, the last run shorter), and a medium in
// use (mounted by the kernel or a FUSE daemon, a partition of it mounted, its image mounted, a
// loop device over it mounted in another mount namespace, held open by another program through
// a hard link, a device node outside /dev or a loop device stacked over it, its image on an
// ntfs-3g volume with another loop device over it mounted, a writer that lets go now and then,
// a writer on a lazily unmounted file system of it, a shared mapping of its node) is refused
// naming who uses it before anything is written, and so are the wiper's lock and free-space
// wipe of another mount of the same bytes; a FUSE mount elsewhere that does not answer does not
// hold the erase up. Needs root, loop devices and mkfs.fat, fusefat, mkfs.ext2, sfdisk, partx,
// mkntfs and ntfs-3g; skips with the reason otherwise.

#include "mac/app/KEPController.h"
#include "mac/app/OptionsController.h"
#include "mac/app/WipeController.h"
#include "mac/engine/DeviceTestSupport.h"
#include "mac/engine/GDeviceList.h"
#include "mac/engine/Lang.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "platform/devices/MediumIdentity.h"
#include "platform/devices/MountInfo.h"
#include "platform/devices/ProcessTable.h"
#include "platform/devices/VolumeLock.h"
#include "support/LoopDevice.h"
#include "support/MacAppFixture.h"
#include "support/PrivateNamespace.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/SharedMapping.h"
#include "support/StoppedFuseMount.h"
#include "support/ToolRun.h"
#include "wiper/engine/CWipeEngine.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class EraseLoop : public MacApp {
protected:
    QByteArray imageBytes() const {
        QFile f(QString::fromStdString(image));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Starts the program, finds the loop device in its device list and erases it (Yes to the
    // confirmation). With a guard, Cancel is clicked when the erase has not ended by then.
    void eraseLoop(std::int32_t secAtOnce, std::chrono::milliseconds guard = {}) {
        auto control = start();
        control->getOptionsController()->setSecAtOnce(secAtOnce);
        mac::GDeviceList* list = control->getDeviceList();
        ASSERT_TRUE(list->detectDevices());
        std::shared_ptr<mac::GStorageDevice> device;
        for (std::size_t i = 0; i < list->count(); ++i)
            if (list->getDevice(i)->filePath() == loop->path())
                device = list->getDevice(i);
        ASSERT_NE(device, nullptr) << loop->path() << " is not in the device list";
        control->setCurrDevice(device);
        WipeController& wipe = *control->getWipeController();
        wipe.show();
        log.clear();
        answers = {1};
        QTimer cancel;
        cancel.setSingleShot(true);
        QObject::connect(&cancel, &QTimer::timeout, [&wipe] { wipe.cancelClick(); });
        if (guard.count() > 0)
            cancel.start(guard);
        wipe.WipeClick();
        EXPECT_FALSE(wipe.isWiping());
        EXPECT_EQ(device->fileDescriptor(), -1);
    }

    QTemporaryDir dir;
    std::string image;
    std::unique_ptr<testsupport::LoopDevice> loop;
};

class EraseSectors : public EraseLoop, public ::testing::WithParamInterface<unsigned> {};

TEST_P(EraseSectors, LeavesOnlyZeros) {
    const unsigned size = GetParam();
    image = dir.filePath("card.img").toStdString();
    const std::uint64_t sectors = (std::uint64_t{4} << 20) / size;
    devicetest::writeImage(image, static_cast<double>(sectors), size);
    loop = std::make_unique<testsupport::LoopDevice>(image, size);
    if (!loop->attached())
        GTEST_SKIP() << loop->skipReason();

    eraseLoop(100);  // runs of 100 sectors: the last one is shorter

    EXPECT_EQ(alertTitles(), QStringList{"Wipe Confirmaton"});
    EXPECT_TRUE(log.contains("Starting wiping..."));
    EXPECT_TRUE(log.contains("Wiping done"));
    const QByteArray bytes = imageBytes();
    ASSERT_EQ(static_cast<std::uint64_t>(bytes.size()), sectors * size);
    EXPECT_EQ(bytes.count('\0'), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, EraseSectors, ::testing::Values(512u, 4096u));

// A FUSE file system elsewhere that does not answer (its daemon stopped, a file held open on it,
// in a mount namespace of its own) does not hold up the erase of another medium: the look
// before the erase never asks that file system.
TEST_F(EraseLoop, AStoppedFuseMountElsewhereDoesNotHoldUpTheErase) {
    const testsupport::StoppedFuseMount stopped;
    if (!stopped.ready())
        GTEST_SKIP() << stopped.skipReason();
    image = dir.filePath("card.img").toStdString();
    devicetest::writeImage(image, 4096, 512);
    loop = std::make_unique<testsupport::LoopDevice>(image, 512);
    if (!loop->attached())
        GTEST_SKIP() << loop->skipReason();

    // A hang guard only (the erase of 2 MiB takes a moment): a look that waits on the stopped
    // daemon is cancelled then, and the erase never starts.
    eraseLoop(256, std::chrono::seconds(60));

    EXPECT_EQ(alertTitles(), QStringList{"Wipe Confirmaton"});
    EXPECT_TRUE(log.contains("Wiping done"));
    const QByteArray bytes = imageBytes();
    ASSERT_EQ(bytes.size(), 4096 * 512);
    EXPECT_EQ(bytes.count('\0'), bytes.size());
}

// How a medium is in use, each as a user meets it: the erase is refused naming who uses it, the
// recovery's save guard (and the scan's destination check) finds a folder of the mount on it,
// and the wiper's lock refuses a second mount of the same bytes (through another loop device
// over the image), naming the same user; the image stays byte for byte as it was.
enum class Use {
    FuseFatFromNode,           // fusefat -o rw+ /dev/loopN mnt: the mount names only "fusefat"
    FuseFatFromRelativeImage,  // cd dir && fusefat card.img mnt, a loop device over card.img
    HeldReadWrite,             // another program holds the device open for writing
    KernelMount,               // ext2 on the device, mounted by the kernel
    PartitionMounted,          // ext2 on the device's first partition, mounted by the kernel
    FuseFatFromAbsoluteImage,  // fusefat -o rw+ /abs/card.img mnt, a loop device over it
    OtherNamespaceMount,       // ext2 of a third loop device over the image mounted in another
                               // mount namespace (a container's)
    HeldThroughHardLink,       // the image held for writing through a hard link of it
    HeldThroughDeviceNode,     // the device held for writing through a node made outside /dev
    StackedLoopHeld,           // a loop device over the card's loop device held for writing
    ImageOnFuse,               // the image on an ntfs-3g volume, ext2 of a second loop device
                               // over it mounted by the kernel
    PeriodicWriter,            // a program opens the device for writing, writes, holds it 0.5 s
                               // and lets go for 0.4 s, again and again
    LazilyUnmountedWriter,     // ext2 of a second loop device over the image, a program holding
                               // a file on it for writing, unmounted lazily (umount -l)
    SharedMappingOfNode,       // the device mapped shared and writable, its descriptor closed
};

struct InUseCase {
    const char* name;
    Use use;
};

void PrintTo(const InUseCase& c, std::ostream* os) {
    *os << c.name;
}

// A mount of the test, taken away at its end (a FUSE daemon ends once it is unmounted).
struct TestMount {
    QString point;
    TestMount() = default;
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;
    ~TestMount() {
        const QByteArray at = QFile::encodeName(point);
        if (!point.isEmpty() && ::umount2(at.constData(), 0) != 0)
            ::umount2(at.constData(), MNT_DETACH);
    }
};

// A "sleep" holding a device open for reading and writing (not exclusively) while it lives; or
// the sleep a command ends in.
class WriterHolding {
public:
    explicit WriterHolding(const QString& path)
        : WriterHolding("sh", {"-c", "exec 3<>\"$1\"; exec sleep 3600", "sh", path}) {}
    WriterHolding(const QString& program, const QStringList& args) {
        process_.start(program, args);
        process_.waitForStarted();
        for (int i = 0; i < 500 && platform::readProcess(pid()).name != "sleep"; ++i)
            ::usleep(10000);
    }
    ~WriterHolding() {
        process_.kill();
        process_.waitForFinished();
    }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

private:
    QProcess process_;
};

// The FUSE daemon holding path open; 0 when none does.
pid_t daemonHolding(const std::string& path) {
    for (const platform::ProcessInfo& daemon : platform::fuseDaemons())
        for (const std::string& held : platform::filesHeldBy(daemon.pid))
            if (held == path)
                return daemon.pid;
    return 0;
}

QByteArray sha256(const std::string& path) {
    QFile f(QString::fromStdString(path));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result().toHex() : QByteArray();
}

bool mountedAt(const QString& point) {
    const std::vector<platform::MountEntry> table = platform::readMountInfo();
    return std::any_of(table.begin(), table.end(), [&](const platform::MountEntry& e) {
        return e.mountPoint == point.toStdString();
    });
}

// The wiper's free-space wipe of the removable volume mounted at root, whose device is node
// (named so in a device table), run by its engine without windows: whether it started, and the
// messages it showed.
std::pair<bool, QStringList> wipeFreeSpace(const QString& node, const QString& root) {
    QTemporaryDir scratch;
    QFile table(scratch.filePath("devices.ini"));
    if (!table.open(QIODevice::WriteOnly) ||
        table.write("[E]\npath=" + QFile::encodeName(node) + "\nmedia=removable\n") < 0)
        return {false, {"cannot write the device table"}};
    table.close();
    const testsupport::ScopedEnvironment devices(platform::kDeviceTableVariable,
                                                 QFile::encodeName(table.fileName()));
    platform::IniProfile profile(scratch.filePath("profile.ini"));
    SessionMethod session;
    std::mutex mutex;
    QStringList messages;
    const platform::ScopedPromptHandler prompts([&](const platform::PromptRequest& request) {
        const std::lock_guard lock(mutex);
        messages << request.text;
        return platform::PromptResult::Ok;
    });
    CWipeEngine engine(profile, session);
    const bool started = engine.StartWipeFreeSpace(root);
    while (engine.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::lock_guard lock(mutex);
    return {started, messages};
}

class EraseInUse : public EraseLoop, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(EraseInUse, IsRefusedNamingWhoUsesItAndNothingIsWritten) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    const Use use = GetParam().use;
    const bool fat = use == Use::FuseFatFromNode || use == Use::FuseFatFromRelativeImage ||
                     use == Use::FuseFatFromAbsoluteImage || use == Use::HeldReadWrite;
    const bool partitioned = use == Use::PartitionMounted;
    const bool onNtfs = use == Use::ImageOnFuse;
    const QStringList tools = fat           ? QStringList{"mkfs.fat", "fusefat"}
                              : partitioned ? QStringList{"mkfs.ext2", "sfdisk", "partx"}
                              : onNtfs      ? QStringList{"mkfs.ext2", "mkntfs", "ntfs-3g"}
                                            : QStringList{"mkfs.ext2"};
    if (const QString missing = testsupport::missingTool(tools); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";

    // The volume that holds the image: the test's folder, or an ntfs-3g volume in it. Declared
    // first, so that it is taken away last.
    TestMount ntfs;
    QString toolLog;
    QString imageFolder = dir.path();
    if (onNtfs) {
        const QString ntfsImage = dir.filePath("ntfs.img");
        {
            QFile f(ntfsImage);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(32 << 20));
        }
        imageFolder = dir.filePath("ntfs");
        ASSERT_TRUE(QDir().mkpath(imageFolder));
        ASSERT_TRUE(testsupport::runTool("mkntfs", {"-F", "-Q", "-q", ntfsImage}, &toolLog))
            << toolLog.toStdString();
        ASSERT_TRUE(testsupport::runTool("ntfs-3g", {ntfsImage, imageFolder}, &toolLog))
            << toolLog.toStdString();
        ntfs.point = imageFolder;
    }
    image = (imageFolder + "/card.img").toStdString();
    const QString imagePath = QString::fromStdString(image);
    {
        // 64 KiB past the file system, which nothing but the periodic writer writes (zeros).
        QFile f(imagePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize((8 << 20) + (64 << 10)));
    }
    if (fat) {
        ASSERT_TRUE(testsupport::runTool("mkfs.fat", {imagePath}, &toolLog))
            << toolLog.toStdString();
    } else if (!partitioned) {
        ASSERT_TRUE(testsupport::runTool("mkfs.ext2", {"-q", "-F", imagePath, "8M"}, &toolLog))
            << toolLog.toStdString();
    } else {
        QProcess sfdisk;
        sfdisk.start(testsupport::findTool("sfdisk"), {"-q", imagePath});
        sfdisk.write("label: gpt\n2048,12288,L\n");
        sfdisk.closeWriteChannel();
        ASSERT_TRUE(sfdisk.waitForFinished() && sfdisk.exitCode() == 0)
            << sfdisk.readAllStandardError().toStdString();
    }
    loop = std::make_unique<testsupport::LoopDevice>(image, 512, partitioned);
    if (!loop->attached())
        GTEST_SKIP() << loop->skipReason();
    const QString node = QString::fromStdString(loop->path());
    if (partitioned) {
        ASSERT_TRUE(testsupport::runTool("mkfs.ext2", {"-q", "-F", node + "p1"}, &toolLog))
            << toolLog.toStdString();
    }

    // The use of the case, and what the refusals must say.
    const QString mnt = dir.filePath("mnt");
    const QString mnt2 = dir.filePath("mnt2");
    ASSERT_TRUE(QDir().mkpath(mnt) && QDir().mkpath(mnt2));
    std::deque<TestMount> mounts;
    std::unique_ptr<testsupport::LoopDevice> extraLoop;
    std::unique_ptr<WriterHolding> writer;
    std::unique_ptr<testsupport::SharedMapping> mapping;
    QString eraseSays;
    QString lockSays;
    const auto mountExt2 = [&](const QString& device, const QString& at,
                               unsigned long flags = MS_RDONLY) {
        if (::mount(QFile::encodeName(device).constData(), QFile::encodeName(at).constData(),
                    "ext2", flags, nullptr) != 0)
            return false;
        mounts.emplace_back().point = at;
        return true;
    };
    const auto mountFat = [&](const QStringList& args, const QString& at, const QString& workDir) {
        if (!testsupport::runTool("fusefat", QStringList{"-o", "rw+"} + args, &toolLog, workDir))
            return false;
        mounts.emplace_back().point = at;
        return true;
    };
    QString germanSays;   // the erase's refusal in German
    QString germanSays2;  // and the holder it names, where one is named
    const auto byDaemonHolding = [&](const std::string& path) {
        const pid_t daemon = daemonHolding(path);
        germanSays =
            QStringLiteral("%1 wird benutzt von fusefat (Prozess %2)").arg(node).arg(daemon);
        return QStringLiteral("in use by fusefat (process %1)").arg(daemon);
    };
    switch (use) {
        case Use::FuseFatFromNode:
            ASSERT_TRUE(mountFat({node, mnt}, mnt, {})) << toolLog.toStdString();
            eraseSays = lockSays = byDaemonHolding(loop->path());
            break;
        case Use::FuseFatFromRelativeImage:
            ASSERT_TRUE(mountFat({"card.img", "mnt"}, mnt, dir.path())) << toolLog.toStdString();
            eraseSays = lockSays = byDaemonHolding(image);
            break;
        case Use::FuseFatFromAbsoluteImage:
            ASSERT_TRUE(mountFat({imagePath, mnt}, mnt, {})) << toolLog.toStdString();
            eraseSays = lockSays = byDaemonHolding(image);
            break;
        case Use::HeldReadWrite:
            writer = std::make_unique<WriterHolding>(node);
            eraseSays = lockSays = QStringLiteral("sleep (process %1)").arg(writer->pid());
            // Other holders may be named beside it (a device probe that the look saw).
            germanSays = QStringLiteral("wird benutzt von ");
            germanSays2 = QStringLiteral("sleep (Prozess %1)").arg(writer->pid());
            break;
        case Use::KernelMount:
            ASSERT_TRUE(mountExt2(node, mnt)) << std::strerror(errno);
            eraseSays = node + " is in use: " + node + " is mounted on " + mnt;
            lockSays = node + " is mounted on " + mnt;
            germanSays = node + " wird benutzt: " + node + " ist eingehängt in " + mnt;
            break;
        case Use::PartitionMounted:
            ASSERT_TRUE(mountExt2(node + "p1", mnt)) << std::strerror(errno);
            eraseSays = node + " is in use: " + node + "p1 is mounted on " + mnt;
            lockSays = node + "p1 is mounted on " + mnt;
            germanSays = node + " wird benutzt: " + node + "p1 ist eingehängt in " + mnt;
            break;
        case Use::OtherNamespaceMount: {
            extraLoop = std::make_unique<testsupport::LoopDevice>(image);
            ASSERT_TRUE(extraLoop->attached()) << extraLoop->skipReason();
            const QString third = QString::fromStdString(extraLoop->path());
            writer = std::make_unique<WriterHolding>(
                "unshare", QStringList{"-m", "sh", "-c",
                                       testsupport::dropCopiedTestMounts() +
                                           "mount -t ext2 -o ro \"$1\" \"$2\" && exec sleep 3600",
                                       "sh", third, mnt});
            ASSERT_EQ(platform::readProcess(writer->pid()).name, "sleep");
            eraseSays = lockSays =
                QStringLiteral("%1 is mounted on %2 in the mount namespace of process %3")
                    .arg(third, mnt)
                    .arg(writer->pid());
            break;
        }
        case Use::HeldThroughHardLink: {
            const QString link = dir.filePath("link.img");
            ASSERT_EQ(::link(image.c_str(), QFile::encodeName(link).constData()), 0);
            writer = std::make_unique<WriterHolding>(link);
            eraseSays = lockSays = QStringLiteral("sleep (process %1)").arg(writer->pid());
            break;
        }
        case Use::HeldThroughDeviceNode: {
            struct stat card {};
            const QString madeNode = dir.filePath("node");
            ASSERT_EQ(::stat(loop->path().c_str(), &card), 0);
            ASSERT_EQ(
                ::mknod(QFile::encodeName(madeNode).constData(), S_IFBLK | 0600, card.st_rdev), 0);
            writer = std::make_unique<WriterHolding>(madeNode);
            eraseSays = lockSays = QStringLiteral("sleep (process %1)").arg(writer->pid());
            break;
        }
        case Use::StackedLoopHeld:
            extraLoop = std::make_unique<testsupport::LoopDevice>(loop->path());
            ASSERT_TRUE(extraLoop->attached()) << extraLoop->skipReason();
            writer = std::make_unique<WriterHolding>(QString::fromStdString(extraLoop->path()));
            eraseSays = lockSays = QStringLiteral("sleep (process %1)").arg(writer->pid());
            break;
        case Use::ImageOnFuse: {
            extraLoop = std::make_unique<testsupport::LoopDevice>(image);
            ASSERT_TRUE(extraLoop->attached()) << extraLoop->skipReason();
            const QString third = QString::fromStdString(extraLoop->path());
            ASSERT_TRUE(mountExt2(third, mnt)) << std::strerror(errno);
            eraseSays = lockSays = third + " is mounted on " + mnt;
            germanSays = third + " ist eingehängt in " + mnt;
            break;
        }
        case Use::PeriodicWriter:
            // Zeros onto the zeros past the file system: the image stays as it was.
            writer = std::make_unique<WriterHolding>(
                "sh", QStringList{"-c",
                                  "while :; do exec 3<>\"$1\"; dd if=/dev/zero bs=512 count=1 "
                                  "seek=16400 conv=notrunc of=/dev/fd/3 2>/dev/null; sleep 0.5; "
                                  "exec 3>&-; sleep 0.4; done",
                                  "sh", node});
            eraseSays = lockSays = QStringLiteral("sh (process %1)").arg(writer->pid());
            germanSays = QStringLiteral("sh (Prozess %1)").arg(writer->pid());
            break;
        case Use::LazilyUnmountedWriter: {
            extraLoop = std::make_unique<testsupport::LoopDevice>(image);
            ASSERT_TRUE(extraLoop->attached()) << extraLoop->skipReason();
            ASSERT_TRUE(mountExt2(QString::fromStdString(extraLoop->path()), mnt, MS_NOATIME))
                << std::strerror(errno);
            {
                QFile file(mnt + "/held.txt");
                ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("held\n") == 5);
            }
            writer = std::make_unique<WriterHolding>(mnt + "/held.txt");
            ::sync();
            ASSERT_EQ(::umount2(QFile::encodeName(mnt).constData(), MNT_DETACH), 0);
            mounts.back().point.clear();  // gone from every table; ends with the writer
            ASSERT_FALSE(mountedAt(mnt));
            eraseSays = lockSays = QStringLiteral("sleep (process %1)").arg(writer->pid());
            germanSays = QStringLiteral("sleep (Prozess %1)").arg(writer->pid());
            break;
        }
        case Use::SharedMappingOfNode:
            mapping = std::make_unique<testsupport::SharedMapping>(loop->path());
            ASSERT_TRUE(mapping->ready());
            eraseSays = lockSays =
                QStringLiteral("(process %1, mapped in memory)").arg(mapping->pid());
            germanSays =
                QStringLiteral("(Prozess %1, in den Speicher eingeblendet)").arg(mapping->pid());
            break;
    }
    ASSERT_FALSE(eraseSays.contains("(process 0)")) << "the daemon was not found";

    // A second mount of the same bytes for the wiper to lock: another loop device over the image.
    const testsupport::LoopDevice second(image, 512, partitioned);
    ASSERT_TRUE(second.attached()) << second.skipReason();
    const QString node2 = QString::fromStdString(second.path());
    if (fat) {
        ASSERT_TRUE(mountFat({node2, mnt2}, mnt2, {})) << toolLog.toStdString();
    } else {
        ASSERT_TRUE(mountExt2(partitioned ? node2 + "p1" : node2, mnt2)) << std::strerror(errno);
    }
    const QByteArray before = sha256(image);

    eraseLoop(128);

    ASSERT_EQ(alertTitles(), (QStringList{"Wipe Confirmaton", "Cannot erase media"}));
    EXPECT_TRUE(alerts[1].message.contains(eraseSays)) << alerts[1].message.toStdString();
    EXPECT_FALSE(alerts[1].message.contains("damaged card"));
    EXPECT_FALSE(log.contains("Starting wiping..."));

    // In German the program's own words name the same users.
    useGerman();
    alerts.clear();
    eraseLoop(128);
    ASSERT_EQ(alertTitles(),
              (QStringList{"Löschen bestätigen", "Medium kann nicht gelöscht werden"}));
    EXPECT_TRUE(alerts[1].message.contains(germanSays)) << alerts[1].message.toStdString();
    EXPECT_TRUE(alerts[1].message.contains(germanSays2)) << alerts[1].message.toStdString();
    EXPECT_FALSE(alerts[1].message.contains("in use")) << alerts[1].message.toStdString();
    Lang::sharedInstance().setTable({});

    // The recovery's save guard and the scan's destination check: a folder of the mount lies on
    // the medium being recovered.
    if (fat ? use != Use::HeldReadWrite : use == Use::KernelMount || use == Use::PartitionMounted) {
        const int fd = ::open(loop->path().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::optional<TMediumIdentity> medium = MediumIdentityOfDescriptor(fd);
        ::close(fd);
        ASSERT_TRUE(medium.has_value());
        EXPECT_TRUE(FolderOnMedium(*medium, mnt + "/Recovered"));
        EXPECT_TRUE(FolderOnMedium(*medium, mnt2));
        EXPECT_FALSE(FolderOnMedium(*medium, dir.path()));
    }

    platform::VolumeLock lock;
    EXPECT_FALSE(lock.Lock(mnt2));
    EXPECT_TRUE(lock.Error().contains(lockSays)) << lock.Error().toStdString();
    EXPECT_TRUE(mountedAt(mnt2));

    // The free-space wipe of that mount, a removable volume where the kernel mounts the whole
    // device, writes nothing.
    if (!fat && !partitioned) {
        const auto [started, messages] = wipeFreeSpace(node2, mnt2);
        EXPECT_FALSE(started);
        ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
        EXPECT_TRUE(messages[0].contains(lockSays)) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains("Nothing was written")) << messages[0].toStdString();
        EXPECT_TRUE(mountedAt(mnt2));
    }

    EXPECT_EQ(sha256(image), before);
    // The card's loop device goes before the volume its image lies on.
    mapping.reset();
    writer.reset();
    loop.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Uses, EraseInUse,
    ::testing::Values(InUseCase{"FuseFatFromNode", Use::FuseFatFromNode},
                      InUseCase{"FuseFatFromRelativeImage", Use::FuseFatFromRelativeImage},
                      InUseCase{"HeldReadWrite", Use::HeldReadWrite},
                      InUseCase{"KernelMount", Use::KernelMount},
                      InUseCase{"PartitionMounted", Use::PartitionMounted},
                      InUseCase{"FuseFatFromAbsoluteImage", Use::FuseFatFromAbsoluteImage},
                      InUseCase{"OtherNamespaceMount", Use::OtherNamespaceMount},
                      InUseCase{"HeldThroughHardLink", Use::HeldThroughHardLink},
                      InUseCase{"HeldThroughDeviceNode", Use::HeldThroughDeviceNode},
                      InUseCase{"StackedLoopHeld", Use::StackedLoopHeld},
                      InUseCase{"ImageOnFuse", Use::ImageOnFuse},
                      InUseCase{"PeriodicWriter", Use::PeriodicWriter},
                      InUseCase{"LazilyUnmountedWriter", Use::LazilyUnmountedWriter},
                      InUseCase{"SharedMappingOfNode", Use::SharedMappingOfNode}),
    [](const auto& p) { return std::string(p.param.name); });
}  // namespace
