// The volume check on a loop device holding a real NTFS volume: run while it is not mounted
// (the damaged $MFT mirror is mended), left alone while ntfs-3g has it mounted. Needs root, a loop
// device and, for the mounted case, FUSE.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sstream>

#include "NtfsCheckSupport.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "support/LoopDevice.h"
#include "wiper/engine/ntfs/ChkdskRunner.h"

namespace {

class ChkdskLoopTest : public testing::Test {
protected:
    void SetUp() override {
        const testsupport::BuiltFixture image = ntfscheck::ntfsImage();
        if (image.missing || testsupport::findTool("ntfsfix").isEmpty())
            GTEST_SKIP() << "ntfs-3g is not installed";
        ASSERT_TRUE(image.error.isEmpty()) << image.error.toStdString();
        ASSERT_TRUE(dir_.isValid());
        volume_ = dir_.filePath("card.img");
        ASSERT_TRUE(QFile::copy(image.file("ntfs.img"), volume_));
        QFile(volume_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }

    // A drive map whose letter N is the loop device.
    platform::DriveMap driveMap(const std::string& loopPath) {
        QFile table(dir_.filePath("drives.ini"));
        if (!table.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        table.write(("[N]\npath=" + loopPath + "\nmedia=removable\n").c_str());
        table.close();
        std::ostringstream err;
        return platform::loadDeviceTable(table.fileName().toStdString(), err);
    }

    // The check on letter N; true when it reported success.
    bool check(const std::string& loopPath) {
        const platform::DriveMap map = driveMap(loopPath);
        ChkdskRunner runner(
            [&map](char letter, int& error) { return ChkdskVolumeOf(map, letter, error); });
        runner.RunChkdsk("N");
        return runner.succeeded();
    }

    QTemporaryDir dir_;
    QString volume_;
    std::vector<platform::PromptRequest> shown_;
    const platform::ScopedPromptHandler record_{[this](const platform::PromptRequest& r) {
        shown_.push_back(r);
        return platform::PromptResult::Ok;
    }};
};

TEST_F(ChkdskLoopTest, UnmountedVolumeIsRepaired) {
    ASSERT_TRUE(ntfscheck::damageMirror(volume_));
    {
        testsupport::LoopDevice loop(volume_.toStdString());
        if (!loop.attached())
            GTEST_SKIP() << loop.skipReason();
        EXPECT_TRUE(check(loop.path()));
    }
    EXPECT_TRUE(ntfscheck::mirrorMatches(volume_));
    EXPECT_TRUE(shown_.empty());
}

TEST_F(ChkdskLoopTest, MountedVolumeIsLeftAlone) {
    testsupport::LoopDevice loop(volume_.toStdString());
    if (!loop.attached())
        GTEST_SKIP() << loop.skipReason();
    const QString mountPoint = dir_.filePath("mnt");
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    QString log;
    if (!testsupport::runTool("ntfs-3g", {QString::fromStdString(loop.path()), mountPoint}, &log))
        GTEST_SKIP() << "ntfs-3g cannot mount (FUSE): " << log.toStdString();
    int error = 0;
    const auto volume = ChkdskVolumeOf(driveMap(loop.path()), 'N', error);
    const bool succeeded = check(loop.path());
    testsupport::runTool("umount", {mountPoint}, &log);
    ASSERT_TRUE(volume.has_value());
    EXPECT_TRUE(volume->mounted);
    EXPECT_EQ(volume->fileSystem, "ntfs");
    EXPECT_FALSE(succeeded);
    EXPECT_TRUE(shown_.empty());
}

}  // namespace
