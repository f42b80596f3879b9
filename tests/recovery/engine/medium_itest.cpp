// The medium check that saving, the backup and the work folder share, on real mounts: a file
// system that lives in the scanned image (a FUSE mount of the file, a loop device over it, a
// partition of that loop device) or on the scanned block device is the medium; a folder beside
// the image, or another image's FUSE mount, is not.

#include "recovery/engine/MediumIdentity.h"
#include "recovery/engine/devices.h"
#include "support/LoopDevice.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>
#include <memory>

namespace {

// The images, made once for the binary: FAT (fusefat), NTFS (ntfs-3g), ext2 (kernel mount) and
// a disk image with a partition table and one partition.
struct Images {
    QTemporaryDir dir;
    QString fat, otherFat, ntfs, ext2, disk, log;
    bool made = false;
    Images() {
        fat = dir.filePath("fat.img");
        otherFat = dir.filePath("other-fat.img");
        ntfs = dir.filePath("ntfs.img");
        ext2 = dir.filePath("ext2.img");
        disk = dir.filePath("disk.img");
        auto sized = [](const QString& path, qint64 bytes) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.resize(bytes);
        };
        made = sized(fat, 4 << 20) && testsupport::runTool("mkfs.fat", {fat}, &log) &&
               sized(otherFat, 4 << 20) && testsupport::runTool("mkfs.fat", {otherFat}, &log) &&
               sized(ntfs, 8 << 20) &&
               testsupport::runTool("mkntfs", {"-F", "-q", "-f", ntfs}, &log) &&
               sized(ext2, 4 << 20) &&
               testsupport::runTool("mke2fs", {"-q", "-F", "-t", "ext2", ext2}, &log) &&
               sized(disk, 8 << 20);
        if (made) {
            QProcess p;
            p.start(QStandardPaths::findExecutable("sfdisk", {"/usr/sbin", "/sbin"}), {"-q", disk});
            p.write("label: dos\nstart=2048, type=83\n");
            p.closeWriteChannel();
            made = p.waitForFinished(60000) && p.exitCode() == 0;
            log += QString::fromLocal8Bit(p.readAll());
        }
    }
};

Images& images() {
    static Images made;
    return made;
}

// Mounts of one case, undone in reverse order.
class Mounts {
public:
    ~Mounts() {
        for (auto it = points_.rbegin(); it != points_.rend(); ++it)
            if (!testsupport::runTool("umount", {*it}))
                testsupport::runTool("fusermount", {"-u", *it});
    }
    // Runs the mount command whose last argument is the mount point.
    bool mount(const QString& program, const QStringList& args, QString* log) {
        if (!QDir().mkpath(args.last()) || !testsupport::runTool(program, args, log))
            return false;
        points_ << args.last();
        return true;
    }

private:
    QStringList points_;
};

enum class Kind {
    FusefatOfImage,          // image, FUSE mount that names only itself as source
    Ntfs3gOfImage,           // image, FUSE mount that names the image as source
    LoopOfImageMounted,      // image, loop device over it, mounted
    LoopPartitionMounted,    // image, loop device over it, a partition of it mounted
    BlockDeviceMounted,      // block device, mounted
    BlockDeviceFuseMounted,  // block device, FUSE mount of it
    FolderBesideImage,       // image, a folder in the same file system
    OtherImageFuseMounted,   // image mounted by FUSE, a folder on another image's FUSE mount
};

struct MediumCase {
    const char* name;
    Kind kind;
    bool onMedium;
};

class MediumCheck : public ::testing::TestWithParam<MediumCase> {};

TEST_P(MediumCheck, RefusesEveryFolderWhoseFileSystemLivesOnTheMedium) {
    const MediumCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    Images& im = images();
    ASSERT_TRUE(im.made) << im.log.toStdString();
    QTemporaryDir work;
    const QString mnt = work.filePath("mnt");
    QString log;
    Mounts mounts;
    std::unique_ptr<testsupport::LoopDevice> loop;
    auto attach = [&](const QString& image) {
        loop = std::make_unique<testsupport::LoopDevice>(image.toStdString());
        return loop->attached();
    };

    // What the scan reads: an image file or a block device node, opened as the image entry
    // opens its file.
    QString medium;
    QString folder = mnt;
    switch (c.kind) {
        case Kind::FusefatOfImage:
            medium = im.fat;
            if (!mounts.mount("fusefat", {"-o", "rw+", im.fat, mnt}, &log))
                GTEST_SKIP() << "cannot mount: " << log.toStdString();
            break;
        case Kind::Ntfs3gOfImage:
            medium = im.ntfs;
            if (!mounts.mount("ntfs-3g", {im.ntfs, mnt}, &log))
                GTEST_SKIP() << "cannot mount: " << log.toStdString();
            break;
        case Kind::LoopOfImageMounted:
            medium = im.ext2;
            if (!attach(im.ext2))
                GTEST_SKIP() << loop->skipReason();
            if (!mounts.mount("mount", {QString::fromStdString(loop->path()), mnt}, &log))
                GTEST_SKIP() << "cannot mount: " << log.toStdString();
            break;
        case Kind::LoopPartitionMounted: {
            medium = im.disk;
            if (!attach(im.disk))
                GTEST_SKIP() << loop->skipReason();
            const QString partition = QString::fromStdString(loop->path()) + "p1";
            testsupport::runTool("partx", {"-a", QString::fromStdString(loop->path())}, &log);
            if (!QFile::exists(partition))
                GTEST_SKIP() << "no partition device: " << log.toStdString();
            ASSERT_TRUE(testsupport::runTool("mke2fs", {"-q", "-F", "-t", "ext2", partition}, &log))
                << log.toStdString();
            if (!mounts.mount("mount", {partition, mnt}, &log))
                GTEST_SKIP() << "cannot mount: " << log.toStdString();
            break;
        }
        case Kind::BlockDeviceMounted:
            if (!attach(im.ext2))
                GTEST_SKIP() << loop->skipReason();
            medium = QString::fromStdString(loop->path());
            if (!mounts.mount("mount", {medium, mnt}, &log))
                GTEST_SKIP() << "cannot mount: " << log.toStdString();
            break;
        case Kind::BlockDeviceFuseMounted:
            if (!attach(im.ntfs))
                GTEST_SKIP() << loop->skipReason();
            medium = QString::fromStdString(loop->path());
            if (!mounts.mount("ntfs-3g", {medium, mnt}, &log))
                GTEST_SKIP() << "cannot mount: " << log.toStdString();
            break;
        case Kind::FolderBesideImage:
            medium = im.ext2;
            folder = im.dir.filePath("beside");
            ASSERT_TRUE(QDir().mkpath(folder));
            break;
        case Kind::OtherImageFuseMounted:
            medium = im.fat;
            if (!mounts.mount("fusefat", {"-o", "rw+", im.fat, work.filePath("scanned")}, &log) ||
                !mounts.mount("fusefat", {"-o", "rw+", im.otherFat, mnt}, &log))
                GTEST_SKIP() << "cannot mount: " << log.toStdString();
            break;
    }

    TDevice device;
    device.accessKind = TAccessKind::ImageFile;
    device.driveNumber = ::open(QFile::encodeName(medium).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(device.driveNumber, 0) << medium.toStdString();
    struct CloseMedium {
        int fd;
        ~CloseMedium() { ::close(fd); }
    } closeMedium{device.driveNumber};
    const std::optional<TMediumIdentity> identity = MediumIdentityOf(device);
    ASSERT_TRUE(identity.has_value());

    // Save's destination, the backup's folder and the work folder before it is made.
    EXPECT_EQ(FolderOnMedium(*identity, folder), c.onMedium);
    EXPECT_EQ(FolderOnMedium(*identity, folder + "/not/made/yet"), c.onMedium);
    // A file there that a backup would replace.
    QFile existing(folder + "/existing.img");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly)) << existing.errorString().toStdString();
    existing.close();
    EXPECT_EQ(PathOnMedium(*identity, existing.fileName()), c.onMedium);
    // The medium itself is always refused as a backup target.
    EXPECT_TRUE(PathOnMedium(*identity, medium));
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, MediumCheck,
    ::testing::Values(MediumCase{"ImageFuseMountNamingItself", Kind::FusefatOfImage, true},
                      MediumCase{"ImageFuseMountNamingTheImage", Kind::Ntfs3gOfImage, true},
                      MediumCase{"ImageLoopDeviceMount", Kind::LoopOfImageMounted, true},
                      MediumCase{"ImageLoopPartitionMount", Kind::LoopPartitionMounted, true},
                      MediumCase{"BlockDeviceMount", Kind::BlockDeviceMounted, true},
                      MediumCase{"BlockDeviceFuseMount", Kind::BlockDeviceFuseMounted, true},
                      MediumCase{"FolderBesideTheImage", Kind::FolderBesideImage, false},
                      MediumCase{"AnotherImagesFuseMount", Kind::OtherImageFuseMounted, false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
