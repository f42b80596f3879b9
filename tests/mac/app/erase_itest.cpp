// The erase window on real loop devices, as the device list of this machine finds them: the
// whole medium becomes zeros (512- and 4096-byte sectors, the last run shorter), and a medium in
// use (its loop device mounted, or its image mounted by a FUSE daemon) is refused before
// anything is written. Needs root, loop devices and, for the FUSE case, mkfs.fat and fusefat;
// skips with the reason otherwise.

#include "mac/app/KEPController.h"
#include "mac/app/OptionsController.h"
#include "mac/app/WipeController.h"
#include "mac/engine/DeviceTestSupport.h"
#include "mac/engine/GDeviceList.h"
#include "support/LoopDevice.h"
#include "support/MacAppFixture.h"
#include "support/MountedExt2.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

class EraseLoop : public MacApp {
protected:
    QByteArray imageBytes() const {
        QFile f(QString::fromStdString(image));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Starts the program, finds the loop device in its device list and erases it (Yes to the
    // confirmation).
    void eraseLoop(std::int32_t secAtOnce) {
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

TEST_F(EraseLoop, MountedLoopDeviceIsRefused) {
    image = dir.filePath("card.img").toStdString();
    devicetest::writeImage(image, 4096, 512);  // 2 MiB
    loop = std::make_unique<testsupport::LoopDevice>(image);
    if (!loop->attached())
        GTEST_SKIP() << loop->skipReason();
    const testsupport::MountedExt2 mounted(loop->path(), dir.filePath("mnt").toStdString());
    if (!mounted.mounted())
        GTEST_SKIP() << mounted.skipReason();
    const QByteArray before = imageBytes();

    eraseLoop(128);

    ASSERT_EQ(alertTitles(), (QStringList{"Wipe Confirmaton", "Cannot erase media"}));
    EXPECT_TRUE(alerts[1].message.contains(QString::fromStdString(
        loop->path() + " is in use: " + loop->path() + " is mounted on " + mounted.mountPoint())))
        << alerts[1].message.toStdString();
    EXPECT_FALSE(log.contains("Starting wiping..."));
    EXPECT_EQ(imageBytes(), before);
}

// fusefat serves the image itself; the loop device over the same image is not mounted as far
// as the kernel knows, but writing it would destroy the mounted volume.
TEST_F(EraseLoop, LoopOverAFuseMountedImageIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    if (testsupport::findTool("fusefat").isEmpty() || testsupport::findTool("mkfs.fat").isEmpty())
        GTEST_SKIP() << "fusefat or mkfs.fat not installed";
    image = dir.filePath("card.img").toStdString();
    {
        QFile f(QString::fromStdString(image));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(4 << 20));
    }
    QString toolLog;
    ASSERT_TRUE(testsupport::runTool("mkfs.fat", {QString::fromStdString(image)}, &toolLog))
        << toolLog.toStdString();
    loop = std::make_unique<testsupport::LoopDevice>(image);
    if (!loop->attached())
        GTEST_SKIP() << loop->skipReason();
    const QString mnt = dir.filePath("fat");
    ASSERT_TRUE(QDir().mkpath(mnt));
    if (!testsupport::runTool("fusefat", {"-o", "rw+", QString::fromStdString(image), mnt},
                              &toolLog))
        GTEST_SKIP() << "cannot mount: " << toolLog.toStdString();
    struct Unmount {
        QString point;
        ~Unmount() {
            if (!testsupport::runTool("umount", {point}))
                testsupport::runTool("fusermount", {"-u", point});
        }
    } unmount{mnt};
    const QByteArray before = imageBytes();

    eraseLoop(128);

    ASSERT_EQ(alertTitles(), (QStringList{"Wipe Confirmaton", "Cannot erase media"}));
    EXPECT_TRUE(alerts[1].message.contains("its image file " + QString::fromStdString(image) +
                                           " is mounted on " + mnt))
        << alerts[1].message.toStdString();
    EXPECT_FALSE(log.contains("Starting wiping..."));
    EXPECT_EQ(imageBytes(), before);
}

}  // namespace
