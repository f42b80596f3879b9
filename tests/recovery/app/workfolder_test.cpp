// The work folder: a private place of the user, created fresh and owner-only, never through a
// symbolic link; and whether a folder or a path lies on the medium being read.

#include "recovery/app/WorkFolder.h"
#include "platform/devices/DriveMap.h"
#include "recovery/engine/devices.h"
#include "support/QtPrinters.h"
#include "support/WizardFixture.h"

#include <QFileInfo>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(DefaultWorkFolder(), base + "TXTMP0/");
    EXPECT_FALSE(QFileInfo::exists(base + "TXTMP0"));  // not created before the scan

    const mode_t previous = ::umask(0);
    std::unique_ptr<TWorkFolder> first = TWorkFolder::Create(base);
    ::umask(previous);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->path(), base + "TXTMP0/");
    EXPECT_EQ(modeOf(base + "TXTMP0"), 0700u);
    EXPECT_EQ(DefaultWorkFolder(), base + "TXTMP1/");
    first.reset();  // the folder stays; only its mark goes
    EXPECT_TRUE(QFileInfo(base + "TXTMP0").isDir());
    QDir(base + "TXTMP0").removeRecursively();
}

// The name is chosen by creating the folder: names taken by anything (a folder of another
// session, a file, a dangling link) are skipped, never followed or taken over.
TEST(WorkFolder, TakenNamesAreSkippedAndNeverFollowed) {
    const QString base = world().path("taken") + "/";
    const QString elsewhere = world().path("elsewhere");
    QDir().mkpath(elsewhere);
    QDir().mkpath(base + "TXTMP0");
    QFile(base + "TXTMP1").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(elsewhere + "/target", base + "TXTMP2"));  // dangling: looks free

    const std::unique_ptr<TWorkFolder> folder = TWorkFolder::Create(base);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->path(), base + "TXTMP3/");
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/target"));
    // A second session gets the next name while the first lives.
    const std::unique_ptr<TWorkFolder> second = TWorkFolder::Create(base);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->path(), base + "TXTMP4/");

    QString error;
    EXPECT_EQ(TWorkFolder::Create(world().path("missing") + "/", &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

// The per-user base is refused, with the cause, when it is a link or another user's folder.
TEST(WorkFolder, AnUnusableBaseIsRefusedWithItsCause) {
    const QString base = WorkFolderBasePath();
    ASSERT_EQ(WorkFolderBase(), base);
    const QString plain = base.chopped(1);
    struct Case {
        const char* why;
        std::function<bool()> spoil;
        QString cause;
    };
    const QString elsewhere = world().path("base-elsewhere");
    QDir().mkpath(elsewhere);
    const std::vector<Case> cases = {
        {"link", [&] { return QDir(plain).removeRecursively() && QFile::link(elsewhere, plain); },
         "The folder is a symbolic link."},
        {"another user's",
         [&] {
             return ::geteuid() == 0 &&
                    ::chown(QFile::encodeName(plain).constData(), 65534, 65534) == 0;
         },
         "The folder belongs to another user."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (!c.spoil())
            continue;  // giving a folder away needs root
        QString error;
        EXPECT_EQ(WorkFolderBase(&error), QString());
        EXPECT_EQ(error, c.cause);
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        if (QFileInfo(plain).isSymLink())
            QFile::remove(plain);
        else
            QDir(plain).removeRecursively();
        EXPECT_EQ(WorkFolderBase(), base);  // made anew
    }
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
