// The scan window on real mounts (needs root): a destination on the scanned medium (a FUSE
// mount of the scanned image, the kernel mount of the scanned loop device) is refused before
// anything is made on it, and a loop device is scanned like a card into a folder elsewhere.

#include "support/MacAppFixture.h"

#include "mac/app/MainController.h"
#include "mac/app/OptionsController.h"
#include "mac/engine/GStorageDevice.h"
#include "mac/engine/ScanLoop.h"
#include "support/LoopDevice.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A mount for the life of the object.
class Mount {
public:
    bool mount(const QString& program, const QStringList& args, QString* toolLog) {
        if (!QDir().mkpath(args.last()) || !testsupport::runTool(program, args, toolLog))
            return false;
        point_ = args.last();
        return true;
    }
    ~Mount() {
        if (!point_.isEmpty() && !testsupport::runTool("umount", {point_}))
            testsupport::runTool("fusermount", {"-u", point_});
    }

private:
    QString point_;
};

class ScanWindowOnMounts : public MacApp {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount";
        control = start();
        scan = std::make_unique<MainController>(control.get());
        alerts.clear();
    }

    // An image of `bytes` bytes with a file system made by mkfs (the program and its arguments
    // before the image); false with the reason in toolLog.
    bool makeImage(const QString& image, qint64 bytes, const QStringList& mkfs, QString* toolLog) {
        QFile f(image);
        return f.open(QIODevice::WriteOnly) && f.resize(bytes) &&
               testsupport::runTool(mkfs.first(), mkfs.mid(1) + QStringList{image}, toolLog);
    }

    void scanDevice(const QString& node, std::uint64_t sectors, const QString& destination) {
        auto device = std::make_shared<mac::GStorageDevice>();
        device->setName("CARD");
        device->setFilePath(node.toStdString());
        device->setBytesPerSector(512);
        device->setTotalSec(sectors);
        struct stat info {};
        if (::stat(node.toUtf8().constData(), &info) == 0 && S_ISBLK(info.st_mode))
            device->setDeviceNumber(major(info.st_rdev), minor(info.st_rdev));
        control->setCurrDevice(device);
        control->setScanType(kScanPhotos);
        control->getOptionsController()->setDestination(destination);
        scan->show();
        scan->StartScan();
    }

    QTemporaryDir work;
    std::unique_ptr<KEPController> control;
    std::unique_ptr<MainController> scan;
};

TEST_F(ScanWindowOnMounts, AFuseMountOfTheScannedImageIsRefusedAsDestination) {
    if (testsupport::findTool("fusefat").isEmpty() || testsupport::findTool("mkfs.fat").isEmpty())
        GTEST_SKIP() << "fusefat or mkfs.fat is not installed";
    const QString image = work.filePath("fat.img");
    QString toolLog;
    ASSERT_TRUE(makeImage(image, 4 << 20, {"mkfs.fat"}, &toolLog)) << toolLog.toStdString();
    const QString mnt = work.filePath("mnt");
    Mount mount;
    if (!mount.mount("fusefat", {"-o", "rw+", image, mnt}, &toolLog))
        GTEST_SKIP() << "cannot mount: " << toolLog.toStdString();

    scanDevice(image, (4 << 20) / 512, mnt + "/Recovered");
    EXPECT_EQ(alertTitles(), QStringList{"Destination folder on the scanned media"});
    EXPECT_FALSE(QFileInfo::exists(mnt + "/Recovered"));
    EXPECT_TRUE(QDir(mnt).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(ScanWindowOnMounts, ALoopDeviceIsScannedButNotIntoItsOwnMount) {
    if (testsupport::findTool("mke2fs").isEmpty())
        GTEST_SKIP() << "mke2fs is not installed";
    const QString image = work.filePath("ext2.img");
    QString toolLog;
    ASSERT_TRUE(makeImage(image, 4 << 20, {"mke2fs", "-q", "-F", "-t", "ext2"}, &toolLog))
        << toolLog.toStdString();
    // A photo on the card, in blocks the file system leaves free (written before the device is
    // attached, so no cache of the device or the file system stands between it and the scan).
    QByteArray bytes("\xFF\xD8\xFF\xE0", 4);
    for (int i = 0; i < 1500; ++i)
        bytes += QByteArray::number(i * 7919);
    {
        QFile card(image);
        ASSERT_TRUE(card.open(QIODevice::ReadWrite));
        ASSERT_TRUE(card.seek(3 << 20));
        ASSERT_EQ(card.write(bytes), bytes.size());
    }
    testsupport::LoopDevice loop(image.toStdString());
    if (!loop.attached())
        GTEST_SKIP() << loop.skipReason();
    const QString node = QString::fromStdString(loop.path());
    const QString mnt = work.filePath("mnt");
    Mount mount;
    if (!mount.mount("mount", {node, mnt}, &toolLog))
        GTEST_SKIP() << "cannot mount: " << toolLog.toStdString();
    scanDevice(node, (4 << 20) / 512, mnt + "/Recovered");
    EXPECT_EQ(alertTitles(), QStringList{"Destination folder on the scanned media"});
    EXPECT_FALSE(QFileInfo::exists(mnt + "/Recovered"));

    alerts.clear();
    const QString elsewhere = work.filePath("Recovered");
    scanDevice(node, (4 << 20) / 512, elsewhere);
    EXPECT_EQ(alertTitles(), QStringList{"Scan Completed"});
    ASSERT_EQ(scan->fileList().size(), 1);
    QFile copy(scan->fileList().first());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(copy.readAll().startsWith(bytes));
}

}  // namespace
