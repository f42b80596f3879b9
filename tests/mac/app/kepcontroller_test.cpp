/*
 * Tests start-up of the main controller: the order of its log lines, the start values and stored
 * defaults of the options, keeping the chosen device and scan type, and the crash guard. The guard
 * lives in the user defaults as DidFinishScanning: a start that finds it false alerts once, turns
 * thumbnails and compound-document typing off for that run only, and sets the flag back, so the
 * next start is quiet.
 */
#include "support/MacAppFixture.h"

#include "mac/app/ActionController.h"
#include "mac/app/OptionsController.h"
#include "mac/engine/GStorageDevice.h"
#include "mac/engine/OptionValues.h"
#include "platform/desktop/UserDefaults.h"

#include <QDir>
#include <QMenuBar>
#include <QPushButton>

namespace {

using Start = MacApp;

TEST_F(Start, CreatesItsObjectsAndShowsTheStartWindow) {
    auto control = start();
    // awakeFromNib must be the very first log line.
    const int first = log.indexOf("awakeFromNib");
    ASSERT_EQ(first, 0);
    EXPECT_TRUE(log[1].startsWith("Real Memory available: ")) << log[1].toStdString();
    // The scan window's controller comes first and loads the signature database of the
    // program; then the erase and the start window.
    ASSERT_GE(log.size(), 10);
    // log[5] is compared with itself here so only its prefix is checked below; a count other than
    // 0 shows the database was actually read.
    EXPECT_EQ(log.mid(2, 4),
              (QStringList{"Loading file signature database...",
                           "Filesigdb: " + buildBin() + "/filsigdm.dat", "hdr ok", log[5]}));
    EXPECT_TRUE(log[5].startsWith("filsigdb item count: ")) << log[5].toStdString();
    EXPECT_NE(log[5], "filsigdb item count: 0");
    // The erase controller, then the start window, are set up last, and the ready line closes
    // start-up.
    EXPECT_EQ(log.mid(log.size() - 4),
              (QStringList{"init wipe controller", "init ActionController", "show ActionController",
                           "Ready - waiting for user activity"}));
    EXPECT_TRUE(alerts.empty());
    ASSERT_NE(control->getDeviceList(), nullptr);
    // No device is chosen and the scan type is 0 until the user picks them.
    EXPECT_EQ(control->getCurrDevice(), nullptr);
    EXPECT_EQ(control->getScanType(), 0);

    const OptionsController* options = control->getOptionsController();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->destination(), QDir::homePath() + "/Recovered");
    EXPECT_EQ(options->fileNamePrefix(), "file");

    const ActionWindow* window = control->getActionController()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(window->menuBar(), nullptr);
    EXPECT_EQ(window->menuBar()->objectName(), "MainMenu");
    for (const QPushButton* b : {window->recoverPhotos, window->recoverVideos, window->recoverFiles,
                                 window->eraseMedia, window->options, window->getHelp})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(Start, StoredDefaultsOverrideTheStartValues) {
    // Defaults are written before start(), so they replace the built-in destination and prefix.
    storeDefaults("DestinationFolder=/srv/cards\nFileNamePrefix=img\n");
    auto control = start();
    EXPECT_EQ(control->getOptionsController()->destination(), "/srv/cards");
    EXPECT_EQ(control->getOptionsController()->fileNamePrefix(), "img");
}

TEST_F(Start, KeepsTheChosenDeviceAndScanType) {
    auto control = start();
    auto device = std::make_shared<mac::GStorageDevice>();
    device->setName("CARD");
    device->setFilePath("/dev/sdz1");
    device->setBytesPerSector(512);
    device->setTotalSec(2048);
    // Cleared so the log holds only what setCurrDevice reports.
    log.clear();
    control->setCurrDevice(device);
    control->setScanType(2);
    // Dropping the test's reference: the controller still returning the device shows it keeps its
    // own shared reference.
    device.reset();
    ASSERT_NE(control->getCurrDevice(), nullptr);
    EXPECT_EQ(control->getCurrDevice()->name(), "CARD");
    EXPECT_EQ(control->getScanType(), 2);
    EXPECT_EQ(log, (QStringList{"KEPController setCurrDevice", "Drive selected: CARD",
                                "Drive BSD device path: /dev/sdz1",
                                "BytesPerSector: 512, TotalSec: 2048, type: 0"}));
}

// A run dies during a scan; the next start says so once and switches thumbnails and
// compound-document typing off for that run; saving the options then keeps them on in the
// user defaults; the start after that has them on again.
TEST_F(Start, CrashGuardAcrossThreeStarts) {
    {
        auto control = start();
        EXPECT_TRUE(alerts.empty());
        // The flag is stored as false and never set back, as when the program dies mid-scan.
        ASSERT_TRUE(WriteDidFinishScanning(control->getOptionsController()->userDefaults(), false));
    }  // the program dies during the scan
    {
        auto control = start();
        ASSERT_EQ(alertTitles(), QStringList{"Error on last scanning process"});
        EXPECT_TRUE(alerts[0].message.startsWith("The scanning process was not properly finished"));
        EXPECT_EQ(alerts[0].buttons, QStringList{"OK"});
        OptionsController* options = control->getOptionsController();
        EXPECT_FALSE(options->thumbnails());
        EXPECT_FALSE(options->detectOLE());
        // The flag is already true again on disk, so only this one start shows the alert.
        EXPECT_EQ(platform::UserDefaults(defaultsFile()).boolForKey("DidFinishScanning"), true);
        options->show();
        // Saving writes true for both switches although they are off for this run, so the
        // switch-off never reaches the stored defaults.
        options->okClick();
        const platform::UserDefaults stored(defaultsFile());
        EXPECT_EQ(stored.boolForKey("ShowThumbnails"), true);
        EXPECT_EQ(stored.boolForKey("DetectOLEfiles"), true);
    }
    // Cleared so the third start is judged on its own alerts.
    alerts.clear();
    {
        auto control = start();
        EXPECT_TRUE(alerts.empty());
        EXPECT_TRUE(control->getOptionsController()->thumbnails());
        EXPECT_TRUE(control->getOptionsController()->detectOLE());
    }
}

}  // namespace
