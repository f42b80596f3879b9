// The volume lock on real mounts: ext2 on a loop device mounted by the kernel, FAT images mounted
// by fusefat and NTFS images mounted by ntfs-3g. Locked means unmounted, the FUSE daemon gone and
// the source held exclusively; unlocking mounts the same contents again. A program working on
// the volume, or holding its image file, refuses the lock and the volume stays mounted. Needs
// root, loop devices and FUSE; skips with the reason otherwise.

#include "platform/devices/MountInfo.h"
#include "platform/devices/ProcessTable.h"
#include "platform/devices/VolumeLock.h"
#include "support/BuildFixture.h"
#include "support/FileBytes.h"
#include "support/LoopDevice.h"
#include "support/PrivateNamespace.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>

using namespace platform;

namespace {

enum class Mounter { KernelExt2, FuseFat, Ntfs3g };

struct LockCase {
    const char* name;
    Mounter mounter;
};

testsupport::BuiltFixture imageFixture(Mounter mounter) {
    switch (mounter) {
        case Mounter::KernelExt2:
            return testsupport::toolFixture("volumelock-ext2",
                                            {{"truncate", "-s", "8M", "{dir}/volume.img"},
                                             {"mkfs.ext2", "-q", "-F", "{dir}/volume.img"}});
        case Mounter::FuseFat:
            return testsupport::toolFixture("volumelock-fat16",
                                            {{"truncate", "-s", "16M", "{dir}/volume.img"},
                                             {"mkfs.fat", "-F", "16", "{dir}/volume.img"}});
        case Mounter::Ntfs3g:
            return testsupport::toolFixture("volumelock-ntfs",
                                            {{"truncate", "-s", "8M", "{dir}/volume.img"},
                                             {"mkntfs", "-F", "-Q", "-q", "{dir}/volume.img"}});
    }
    return {};
}

std::optional<MountEntry> mountAt(const QString& mountPoint) {
    std::optional<MountEntry> found;
    for (MountEntry& entry : readMountInfo())
        if (entry.mountPoint == mountPoint.toStdString())
            found = std::move(entry);
    return found;
}

// A copy of the fixture image mounted in a temporary folder (ext2 through a loop device) with one
// file written on it; unmounted at the end when still mounted.
class MountedVolume {
public:
    explicit MountedVolume(Mounter mounter) {
        if (::geteuid() != 0) {
            skip_ = "needs root";
            return;
        }
        const testsupport::BuiltFixture fixture = imageFixture(mounter);
        if (!fixture.error.isEmpty()) {
            skip_ = fixture.error;
            return;
        }
        image_ = dir_.filePath("volume.img");
        mountPoint_ = dir_.filePath("mnt");
        QDir().mkpath(mountPoint_);
        QFile::copy(fixture.file("volume.img"), image_);
        QFile(image_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QString log;
        bool mounted = false;
        switch (mounter) {
            case Mounter::KernelExt2:
                loop_ = std::make_unique<testsupport::LoopDevice>(image_.toStdString());
                if (!loop_->attached()) {
                    skip_ = QString::fromStdString(loop_->skipReason());
                    return;
                }
                source_ = QString::fromStdString(loop_->path());
                mounted = ::mount(loop_->path().c_str(), mountPoint_.toLocal8Bit().constData(),
                                  "ext2", MS_NOSUID | MS_NODEV, nullptr) == 0;
                log = "mount ext2 refused";
                break;
            case Mounter::FuseFat:
                source_ = image_;
                mounted = !testsupport::findTool("fusefat").isEmpty() &&
                          testsupport::runTool("fusefat", {"-o", "rw+", image_, mountPoint_}, &log);
                break;
            case Mounter::Ntfs3g:
                source_ = image_;
                mounted = testsupport::runTool("ntfs-3g", {image_, mountPoint_}, &log);
                break;
        }
        if (!mounted) {
            skip_ = "cannot mount: " + log;
            return;
        }
        QFile keep(mountPoint_ + "/keep.txt");
        if (!keep.open(QIODevice::WriteOnly) || keep.write(kContent) != kContent.size())
            skip_ = "cannot write on the mounted volume";
    }
    ~MountedVolume() {
        // Detached lazily when busy, so that no mount outlives the test.
        if (mountAt(mountPoint_) && ::umount2(mountPoint_.toLocal8Bit().constData(), 0) != 0)
            ::umount2(mountPoint_.toLocal8Bit().constData(), MNT_DETACH);
        // A FUSE daemon ends soon after; the image is removed with the folder either way.
    }

    bool ready() const { return skip_.isEmpty(); }
    std::string skipReason() const { return skip_.toStdString(); }
    const QString& mountPoint() const { return mountPoint_; }
    const QString& source() const { return source_; }
    const QString& image() const { return image_; }

    QByteArray keptContent() const {
        QFile keep(mountPoint_ + "/keep.txt");
        return keep.open(QIODevice::ReadOnly) ? keep.readAll() : QByteArray("(unreadable)");
    }

    static inline const QByteArray kContent = "the photos of a lifetime\n";

private:
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::LoopDevice> loop_;
    QString image_;
    QString mountPoint_;
    QString source_;
    QString skip_;
};

// A "sleep" that holds a file open for writing (or reading) until the object ends.
class LockHolder {
public:
    LockHolder(const QString& path, bool write) {
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(
            "sh", {"-c", write ? "exec 3>>\"$1\"; exec sleep 60" : "exec 3<\"$1\"; exec sleep 60",
                   "sh", path});
        process_.waitForStarted();
        // Until sleep runs, the shell holds the file under its own name.
        for (int i = 0;
             i < 500 && readProcess(static_cast<pid_t>(process_.processId())).name != "sleep"; ++i)
            ::usleep(10000);
    }
    ~LockHolder() {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

class VolumeLockOn : public testing::TestWithParam<LockCase> {};

TEST_P(VolumeLockOn, LockUnmountsAndHoldsTheSourceUnlockMountsTheSameContentsAgain) {
    MountedVolume volume(GetParam().mounter);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    const std::optional<MountEntry> before = mountAt(volume.mountPoint());
    ASSERT_TRUE(before.has_value());

    VolumeLock lock;
    ASSERT_TRUE(lock.Lock(volume.mountPoint())) << lock.Error().toStdString();
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(lock.Source(), volume.source());
    EXPECT_EQ(lock.MountPoint(), volume.mountPoint());
    EXPECT_FALSE(mountAt(volume.mountPoint()).has_value());
    // Nothing else holds the source: no FUSE daemon, and no second exclusive opener. (Device
    // probes of tests running beside this one may open it for a moment.)
    EXPECT_TRUE(lastingHolders(volume.source().toStdString(), std::chrono::seconds(20)).empty());
    const int second = ::open(volume.source().toLocal8Bit().constData(), O_RDWR | O_EXCL);
    if (GetParam().mounter == Mounter::KernelExt2) {
        EXPECT_LT(second, 0);
    } else {
        ASSERT_GE(second, 0);
        EXPECT_NE(::flock(second, LOCK_EX | LOCK_NB), 0);
    }
    if (second >= 0)
        ::close(second);
    char first[512];
    EXPECT_EQ(::pread(lock.Fd(), first, sizeof first, 0), 512);

    ASSERT_TRUE(lock.Unlock()) << lock.Error().toStdString();
    EXPECT_FALSE(lock.IsLocked());
    const std::optional<MountEntry> after = mountAt(volume.mountPoint());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->fsType, before->fsType);
    EXPECT_EQ(after->mountOptions, before->mountOptions);
    EXPECT_EQ(volume.keptContent(), MountedVolume::kContent);
    // Written to again after the remount: a FUSE volume is writable as it was.
    QFile more(volume.mountPoint() + "/more.txt");
    EXPECT_TRUE(more.open(QIODevice::WriteOnly) && more.write("x") == 1);
}

// What the wiper keeps its unmount record by: a volume mounted again is not left unmounted; one
// whose mount point is gone when it is unlocked is, also once the lock is released.
TEST_P(VolumeLockOn, AVolumeThatCannotBeMountedAgainIsSaidToBeLeftUnmounted) {
    MountedVolume volume(GetParam().mounter);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    {
        VolumeLock lock;
        EXPECT_FALSE(lock.LeftUnmounted());
        ASSERT_TRUE(lock.Lock(volume.mountPoint())) << lock.Error().toStdString();
        EXPECT_TRUE(lock.LeftUnmounted());
        ASSERT_TRUE(lock.Unlock()) << lock.Error().toStdString();
        EXPECT_FALSE(lock.LeftUnmounted());
    }
    VolumeLock lock;
    ASSERT_TRUE(lock.Lock(volume.mountPoint())) << lock.Error().toStdString();
    const QString moved = volume.mountPoint() + "-moved";
    ASSERT_TRUE(QDir().rename(volume.mountPoint(), moved));
    EXPECT_FALSE(lock.Unlock());
    EXPECT_TRUE(lock.LeftUnmounted());
    EXPECT_TRUE(lock.Unlock());  // nothing more to do
    EXPECT_TRUE(lock.LeftUnmounted());
    ASSERT_TRUE(QDir().rename(moved, volume.mountPoint()));
}

TEST_P(VolumeLockOn, AProgramWritingOnTheVolumeRefusesTheLockAndTheVolumeStaysMounted) {
    MountedVolume volume(GetParam().mounter);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    VolumeLock lock;
    {
        const LockHolder writer(volume.mountPoint() + "/keep.txt", true);
        EXPECT_FALSE(lock.Lock(volume.mountPoint()));
    }
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(lock.Fd(), -1);
    EXPECT_TRUE(lock.Error().contains("in use by sleep (process")) << lock.Error().toStdString();
    EXPECT_TRUE(lock.Error().contains(volume.mountPoint()));
    EXPECT_TRUE(mountAt(volume.mountPoint()).has_value());
    EXPECT_EQ(volume.keptContent(), MountedVolume::kContent);
}

TEST_P(VolumeLockOn, AProgramHoldingTheSourceRefusesTheLockBeforeAnythingIsUnmounted) {
    MountedVolume volume(GetParam().mounter);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    VolumeLock lock;
    {
        const LockHolder reader(volume.source(), false);
        EXPECT_FALSE(lock.Lock(volume.mountPoint()));
    }
    EXPECT_TRUE(lock.Error().startsWith(volume.source() + " is in use by sleep (process"))
        << lock.Error().toStdString();
    EXPECT_TRUE(mountAt(volume.mountPoint()).has_value());
    EXPECT_EQ(volume.keptContent(), MountedVolume::kContent);
}

INSTANTIATE_TEST_SUITE_P(Mounts, VolumeLockOn,
                         testing::Values(LockCase{"KernelExt2", Mounter::KernelExt2},
                                         LockCase{"FuseFat", Mounter::FuseFat},
                                         LockCase{"Ntfs3g", Mounter::Ntfs3g}),
                         [](const auto& p) { return std::string(p.param.name); });

// Another mount of the volume's file system keeps it alive after the lock's unmount (its daemon
// would never end): the lock is refused before anything is unmounted, naming that mount.
enum class Elsewhere { BindMountHere, CopyInPrivateNamespace };

struct OtherMountCase {
    const char* name;
    Mounter mounter;
    Elsewhere elsewhere;
};

class VolumeLockWithOtherMount : public testing::TestWithParam<OtherMountCase> {};

TEST_P(VolumeLockWithOtherMount, IsRefusedAtOnceNamingItAndTheVolumeStaysMountedAsItWas) {
    MountedVolume volume(GetParam().mounter);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    QTemporaryDir dir;
    const QString bound = dir.filePath("bound");
    QProcess sandbox;  // a process of its own mount namespace, made after the mount
    QString expected;  // where the other mount is, as the refusal names it
    if (GetParam().elsewhere == Elsewhere::BindMountHere) {
        ASSERT_TRUE(QDir().mkpath(bound));
        ASSERT_EQ(::mount(volume.mountPoint().toLocal8Bit().constData(),
                          bound.toLocal8Bit().constData(), nullptr, MS_BIND, nullptr),
                  0);
        expected = bound;
    } else {
        if (testsupport::findTool("unshare").isEmpty())
            GTEST_SKIP() << "unshare is not installed";
        sandbox.start(testsupport::findTool("unshare"),
                      {"--mount", "--propagation", "private", "sh", "-c",
                       testsupport::dropCopiedTestMounts(volume.mountPoint()) + "exec sleep 60"});
        ASSERT_TRUE(sandbox.waitForStarted());
        const pid_t pid = static_cast<pid_t>(sandbox.processId());
        // Until sleep runs, unshare may not have made the namespace yet.
        for (int i = 0; i < 500 && readProcess(pid).name != "sleep"; ++i)
            ::usleep(10000);
        expected = QString("%1 (in the mount namespace of sleep, process %2)")
                       .arg(volume.mountPoint())
                       .arg(pid);
    }
    ::sync();
    const QByteArray image = testsupport::readFile(volume.image());
    ASSERT_FALSE(image.isEmpty());

    VolumeLock lock;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(lock.Lock(volume.mountPoint()));
    // A hang guard only: the refusal comes before any unmount and any wait for a daemon.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_TRUE(lock.Error().startsWith(volume.mountPoint() + " is also mounted at "))
        << lock.Error().toStdString();
    EXPECT_TRUE(lock.Error().contains(expected)) << lock.Error().toStdString();
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(mountAt(volume.mountPoint()).has_value());
    EXPECT_EQ(volume.keptContent(), MountedVolume::kContent);
    EXPECT_EQ(testsupport::readFile(volume.image()), image);

    if (sandbox.state() != QProcess::NotRunning) {
        sandbox.kill();
        sandbox.waitForFinished();
    }
    if (mountAt(bound))
        ::umount2(bound.toLocal8Bit().constData(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, VolumeLockWithOtherMount,
    testing::Values(OtherMountCase{"FuseFatBoundHere", Mounter::FuseFat, Elsewhere::BindMountHere},
                    OtherMountCase{"FuseFatInPrivateNamespace", Mounter::FuseFat,
                                   Elsewhere::CopyInPrivateNamespace},
                    OtherMountCase{"KernelExt2BoundHere", Mounter::KernelExt2,
                                   Elsewhere::BindMountHere}),
    [](const auto& p) { return std::string(p.param.name); });

// A FUSE volume kept alive by a mount no table shows (detached lazily, a program still inside
// it): after the unmount its daemon does not end, and the lock mounts the volume again.
TEST(VolumeLockAfterUnmount, ADaemonThatDoesNotEndLeavesTheVolumeMountedAgain) {
    MountedVolume volume(Mounter::FuseFat);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    QTemporaryDir dir;
    const QString bound = dir.filePath("bound");
    ASSERT_TRUE(QDir().mkpath(bound));
    ASSERT_EQ(::mount(volume.mountPoint().toLocal8Bit().constData(),
                      bound.toLocal8Bit().constData(), nullptr, MS_BIND, nullptr),
              0);
    QProcess inside;
    inside.setWorkingDirectory(bound);
    inside.start("sleep", {"60"});
    ASSERT_TRUE(inside.waitForStarted());
    ASSERT_EQ(::umount2(bound.toLocal8Bit().constData(), MNT_DETACH), 0);

    VolumeLock lock;
    lock.SetDaemonExitWait(std::chrono::milliseconds(500));
    EXPECT_FALSE(lock.Lock(volume.mountPoint()));
    EXPECT_TRUE(lock.Error().contains("did not end after the volume was unmounted"))
        << lock.Error().toStdString();
    EXPECT_TRUE(lock.Error().endsWith(" The volume was mounted again."))
        << lock.Error().toStdString();
    EXPECT_FALSE(lock.IsLocked());
    const std::optional<MountEntry> after = mountAt(volume.mountPoint());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(volume.keptContent(), MountedVolume::kContent);

    inside.kill();
    inside.waitForFinished();
}

// The exclusive open after the unmount is refused (the device was mounted elsewhere meanwhile):
// the refusal names that mount, and the volume is mounted again.
TEST(VolumeLockAfterUnmount, AClaimedDeviceIsNamedAndTheVolumeMountedAgain) {
    MountedVolume volume(Mounter::KernelExt2);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    VolumeLock lock;
    ASSERT_TRUE(lock.Lock(volume.mountPoint())) << lock.Error().toStdString();
    EXPECT_FALSE(lock.HandOver([&] {
        return ::mount(volume.source().toLocal8Bit().constData(),
                       elsewhere.toLocal8Bit().constData(), "ext2", MS_NOSUID | MS_NODEV,
                       nullptr) == 0;
    }));
    EXPECT_EQ(lock.Error(), volume.source() + " is in use by the system: mounted at " + elsewhere +
                                ". The volume was mounted again.");
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(mountAt(volume.mountPoint()).has_value());
    EXPECT_EQ(volume.keptContent(), MountedVolume::kContent);
    ::umount2(elsewhere.toLocal8Bit().constData(), 0);
}

TEST(VolumeLockFormat, AVolumeFormattedWhileLockedIsMountedByTheHelperOfItsNewFileSystem) {
    MountedVolume volume(Mounter::FuseFat);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    if (testsupport::findTool("mkntfs").isEmpty() || testsupport::findTool("ntfs-3g").isEmpty())
        GTEST_SKIP() << "mkntfs or ntfs-3g is not installed";
    VolumeLock lock;
    ASSERT_TRUE(lock.Lock(volume.mountPoint())) << lock.Error().toStdString();
    QString log;
    ASSERT_TRUE(testsupport::runTool("mkntfs", {"-F", "-Q", "-q", lock.Source()}, &log))
        << log.toStdString();
    ASSERT_TRUE(lock.Unlock()) << lock.Error().toStdString();
    const std::optional<MountEntry> after = mountAt(volume.mountPoint());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->source, volume.image().toStdString());
    EXPECT_FALSE(QFile::exists(volume.mountPoint() + "/keep.txt"));
}

TEST(VolumeLockFormat, AToolOpeningTheDeviceExclusivelyRunsUnderTheLockAndTheLockHoldsAfter) {
    MountedVolume volume(Mounter::KernelExt2);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    VolumeLock lock;
    ASSERT_TRUE(lock.Lock(volume.mountPoint())) << lock.Error().toStdString();
    QString log;
    // mkfs.ext2 opens the device O_EXCL itself.
    EXPECT_TRUE(lock.HandOver([&] {
        return testsupport::runTool("mkfs.ext2", {"-q", "-F", lock.Source()}, &log);
    })) << log.toStdString();
    ASSERT_TRUE(lock.IsLocked());
    EXPECT_FALSE(mountAt(volume.mountPoint()).has_value());
    EXPECT_LT(::open(volume.source().toLocal8Bit().constData(), O_RDWR | O_EXCL), 0);
    ASSERT_TRUE(lock.Unlock()) << lock.Error().toStdString();
    ASSERT_TRUE(mountAt(volume.mountPoint()).has_value());
    EXPECT_FALSE(QFile::exists(volume.mountPoint() + "/keep.txt"));
}

TEST(VolumeLockRefusal, AMountOfTheSystemDiskIsRefusedBeforeAnythingIsUnmounted) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to bind-mount";
    // A bind mount of a folder of the system's own volume: its source is the system disk.
    QTemporaryDir dir;
    const QString folder = dir.filePath("folder");
    const QString at = dir.filePath("at");
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(at));
    ASSERT_EQ(::mount(folder.toLocal8Bit().constData(), at.toLocal8Bit().constData(), nullptr,
                      MS_BIND, nullptr),
              0);
    const std::optional<MountEntry> entry = mountAt(at);
    ASSERT_TRUE(entry.has_value());
    VolumeLock lock;
    EXPECT_FALSE(lock.Lock(at));
    EXPECT_TRUE(mountAt(at).has_value());
    if (entry->source.rfind("/dev/", 0) == 0) {
        EXPECT_EQ(lock.Error(), QString::fromStdString(entry->source) +
                                    " holds the running system; it is never written to.");
    }
    ::umount2(at.toLocal8Bit().constData(), 0);
}

TEST(VolumeLockRefusal, AFolderThatIsNoMountIsRefusedWithTheReason) {
    QTemporaryDir dir;
    VolumeLock lock;
    EXPECT_FALSE(lock.Lock(dir.path()));
    EXPECT_EQ(lock.Error(), dir.path() + " is not a mounted volume.");
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(lock.Unlock());
}

}  // namespace
