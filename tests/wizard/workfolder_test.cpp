// The work folder: a private place of the user, created fresh and owner-only, never through a
// symbolic link; and whether a folder or a path lies on the medium being read.

#include "recovery/app/workfolder.h"
#include "WizardFixture.h"
#include "platform/DriveMap.h"
#include "recovery/engine/devices.h"
#include "support/QtPrinters.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

TEST(WorkFolder, LiesInThePrivateCacheFolderAndIsCreatedOwnerOnly) {
    const QString base = world().path("cache") + "/tembrix/";
    EXPECT_EQ(WorkFolderBase(), base);
    EXPECT_EQ(modeOf(base), 0700u);
    const QString folder = DefaultWorkFolder();
    EXPECT_EQ(folder, base + "TXTMP0/");
    EXPECT_FALSE(QFileInfo::exists(folder));  // not created before the scan

    const mode_t previous = ::umask(0);
    EXPECT_TRUE(CreateWorkFolder(folder));
    ::umask(previous);
    EXPECT_EQ(modeOf(base + "TXTMP0"), 0700u);
    EXPECT_EQ(DefaultWorkFolder(), base + "TXTMP1/");

    // Never reused: a second creation of the same name fails.
    QString error;
    EXPECT_FALSE(CreateWorkFolder(folder, &error));
    EXPECT_FALSE(error.isEmpty());
    QDir(base + "TXTMP0").removeRecursively();
}

TEST(WorkFolder, ANameTakenByASymbolicLinkIsNeverFollowed) {
    const QString elsewhere = world().path("elsewhere");
    QDir().mkpath(elsewhere);
    const QString link = WorkFolderBase() + "TXTMP7";
    ASSERT_TRUE(QFile::link(elsewhere + "/target", link));  // dangling: looks free
    EXPECT_FALSE(CreateWorkFolder(link + "/"));
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/target"));
    QFile::remove(link);
}

TEST(WorkFolder, AFolderLiesOnTheDeviceOfItsFileSystemOnly) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(world().path("cache")).constData(), &info), 0);
    platform::DriveTarget target;
    target.rdev = info.st_dev;
    // Also while the folder does not exist yet.
    EXPECT_TRUE(FolderLiesOnTarget(world().path("cache") + "/not/yet/", target));
    target.rdev = info.st_dev + 1;
    EXPECT_FALSE(FolderLiesOnTarget(world().path("cache"), target));
    // An image file is not the file system that holds it.
    target.imageFile = true;
    target.fileDevice = info.st_dev;
    target.inode = info.st_ino;
    EXPECT_FALSE(FolderLiesOnTarget(world().path("cache"), target));
}

}  // namespace
