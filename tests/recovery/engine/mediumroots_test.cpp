// The FUSE side of the medium check on a prepared proc folder: a FUSE daemon that holds the
// scanned image open makes the mounts it serves the medium; which mounts it serves comes from
// the connection its /dev/fuse descriptor names, and every FUSE mount when the kernel names none.

#include "recovery/engine/MediumIdentity.h"
#include "support/FakeFuseDaemon.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

struct DaemonCase {
    const char* name;
    const char* mountType;
    // Of the daemon's /dev/fuse descriptor; %1 is the connection the kernel names for the folder's
    // file system: its device number in the kernel's encoding (major above bit 20).
    const char* fdinfo;
    bool onMedium;
};

class FuseDaemon : public ::testing::TestWithParam<DaemonCase> {};

TEST_P(FuseDaemon, ServingTheImageMakesItsMountTheMedium) {
    const DaemonCase& c = GetParam();
    struct stat fuse {};
    if (::stat("/dev/fuse", &fuse) != 0 || !S_ISCHR(fuse.st_mode))
        GTEST_SKIP() << "no /dev/fuse";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath("card.img");
    QFile(image).open(QIODevice::WriteOnly);
    const QString folder = dir.filePath("mounted");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(image).constData(), &info), 0);
    TMediumIdentity medium;
    medium.fileDevice = info.st_dev;
    medium.inode = info.st_ino;
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);

    // The folder's file system as a mount of the given type whose source names nothing, and a
    // daemon (pid 4242) with the image and /dev/fuse open.
    const QString proc = dir.filePath("proc");
    ASSERT_TRUE(QDir().mkpath(proc + "/self"));
    const QString table = QStringLiteral("45 27 %1:%2 / %3 rw - %4 daemon rw\n")
                              .arg(major(info.st_dev))
                              .arg(minor(info.st_dev))
                              .arg(folder, c.mountType);
    QFile mountinfo(proc + "/self/mountinfo");
    ASSERT_TRUE(mountinfo.open(QIODevice::WriteOnly));
    mountinfo.write(table.toUtf8());
    mountinfo.close();
    ASSERT_TRUE(testsupport::writeFakeFuseDaemon(
        proc, 4242, image, table,
        QString::fromLatin1(c.fdinfo).replace("%1",
                                              testsupport::kernelFuseConnection(info.st_dev))));

    const ScopedSystemRoots roots({proc, dir.filePath("sys")});
    EXPECT_EQ(FolderOnMedium(medium, folder), c.onMedium);
    EXPECT_EQ(FolderOnMedium(medium, folder + "/not/yet"), c.onMedium);
}

INSTANTIATE_TEST_SUITE_P(
    Daemons, FuseDaemon,
    ::testing::Values(
        DaemonCase{"ServesThisMount", "fuse.card", "pos:\t0\nfuse_connection:\t%1\n", true},
        DaemonCase{"ServesAnotherMount", "fuse.card", "pos:\t0\nfuse_connection:\t99999\n", false},
        DaemonCase{"KernelNamesNoConnection", "fuseblk", "pos:\t0\nflags:\t0100002\n", true},
        DaemonCase{"NotAFuseMount", "ext4", "pos:\t0\nfuse_connection:\t%1\n", false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
