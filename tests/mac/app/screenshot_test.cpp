// Saves the windows as users see them (English and German) into the build folder
// (mac-screenshots/), for a look by eye.

#include "MediaFixture.h"
#include "mac/app/DriveController.h"
#include "mac/app/WipeController.h"

#include "mac/app/ActionController.h"
#include "mac/app/InfoController.h"
#include "mac/app/InfoWindow.h"
#include "mac/app/OptionsController.h"
#include "mac/app/QtAlertPanel.h"
#include "mac/app/SplashController.h"
#include "mac/engine/Lang.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QTableWidget>
#include <QTimer>

namespace {

using Screenshots = MacApp;

void save(QWidget* w, const QString& name) {
    QCoreApplication::processEvents();
    const QString folder = QStringLiteral(TEMBRIX_BINARY_DIR "/mac-screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QPixmap shot = w->grab();
    ASSERT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(folder + "/" + name + ".png")) << name.toStdString();
}

TEST_F(Screenshots, WindowsInEnglishAndGerman) {
    for (const char* language : {"", "-de"}) {
        if (*language)
            useGerman();
        storeDefaults("DidFinishScanning=false\n");
        auto control = start();
        save(control->getActionController()->window(), QString("mac-start%1").arg(language));
        control->getOptionsController()->show();
        save(control->getOptionsController()->window(), QString("mac-options%1").arg(language));
        control->getInfoController()->showText();
        save(control->getInfoController()->window(), QString("mac-formathelp%1").arg(language));
        ASSERT_FALSE(alerts.empty());
        auto box = BuildAlertBox(alerts.front());
        box->show();
        save(box.get(), QString("mac-crashguard%1").arg(language));
        alerts.clear();
    }
    SplashController splash({1, 1});
    splash.show();
    ASSERT_NE(splash.window(), nullptr);
    save(splash.window(), "mac-splash");
    splash.close();
}

// The drive dialog with the card chosen, the erase window halfway through an erase and at its
// end, and the refusal of a mounted card, in English and German.
using MediaScreenshots = MediaApp;

TEST_F(MediaScreenshots, DriveDialogAndEraseWindow) {
    for (const char* language : {"", "-de"}) {
        SCOPED_TRACE(language);
        if (*language) {
            // The windows are translated when the program starts.
            useGerman();
            control = std::make_unique<KEPController>(nullptr, tree.roots());
            control->awakeFromNib();
        }
        {
            DriveController drives(control.get());
            QTimer::singleShot(0, [&] {
                drives.window()->oDeviceList->selectRow(3);
                save(drives.window(), QString("mac-drives%1").arg(language));
                drives.window()->close();
            });
            drives.execute();
        }
        WipeController& wipe = *control->getWipeController();
        // The card of the drive dialog: its partition is mounted.
        wipe.show();
        alerts.clear();
        answers = {1};
        wipe.WipeClick();
        ASSERT_EQ(alerts.size(), 2u);
        auto box = BuildAlertBox(alerts.back());
        box->show();
        save(box.get(), QString("mac-erase-refused%1").arg(language));

        auto card = std::make_shared<MemoryDevice>("CARD", 8, 16, 62500);
        control->setCurrDevice(card);
        wipe.show();
        bool saved = false;
        card->onWrite = [&](std::uint64_t first) {
            if (!saved && first >= 25000) {
                save(wipe.window(), QString("mac-erase%1").arg(language));
                saved = true;
            }
        };
        answers = {1};
        wipe.WipeClick();
        EXPECT_TRUE(saved);
        EXPECT_TRUE(card->allZero());
        // The window once the erase has ended, telling how.
        EXPECT_FALSE(wipe.window()->oStatus->text().isEmpty());
        save(wipe.window(), QString("mac-erase-done%1").arg(language));
    }
}

}  // namespace
