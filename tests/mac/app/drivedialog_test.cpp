// The drive dialog on a made-up machine: its rows and icons, a click that shows the medium and
// hands it to the application controller at once, OK and the close box, and the list kept
// fresh while the dialog is open (the selection staying on its medium). And the start window's
// four actions through the dialog.

#include "MediaFixture.h"
#include "mac/app/ActionController.h"
#include "mac/app/DriveController.h"
#include "mac/app/MainController.h"
#include "mac/app/MainWindow.h"
#include "mac/app/WipeController.h"
#include "mac/engine/GDeviceList.h"
#include "mac/engine/Lang.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>

namespace {

using DriveDialog = MediaApp;

QStringList rowNames(const DriveController& d) {
    QStringList names;
    for (int row = 0; row < d.numberOfRowsInTableView(); ++row)
        names << d.objectValueForTableColumn("text", row).toString();
    return names;
}

int selectedRow(const DriveController& d) {
    const auto ranges = d.window()->oDeviceList->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

// Runs body inside the dialog's modal run, as soon as it has started.
void whileRunning(std::function<void()> body) {
    QTimer::singleShot(0, [body = std::move(body)] { body(); });
}

// Each row names the medium and, from the start, its size and what it is: the node where the
// name does not show it, a loop device's image, a label the name does not show, the mount point.
TEST_F(DriveDialog, ListsTheMediaWithTheirIcons) {
    // The image of the loop device carries a label; nothing mounts it.
    tree.link("dev/disk/by-label/HOLIDAY", "../../loop0");
    DriveController d(control.get());
    const struct {
        const char* name;
        const char* below;
    } expected[] = {
        {"/dev/loop0", "8.00 MB   (file /home/user/card.img, label \"HOLIDAY\")"},
        {"/dev/sdb", "3815447.75 MB"},
        {"/dev/sdc", "15193.50 MB"},
        {"CARD", "15189.50 MB   (/dev/sdc1, mounted on /media/user/CARD)"},
        {"/dev/sde", "15193.50 MB"},
        {"/dev/sde1", "15189.50 MB"},
        {"/dev/sr0", "650.00 MB"},
        {"/dev/mmcblk0", "30436.50 MB"},
        {"3F2A-1B7C", "30420.50 MB   (/dev/mmcblk0p1, mounted on /media/user/3F2A-1B7C)"},
    };
    const QTableWidget& table = *d.window()->oDeviceList;
    ASSERT_EQ(table.rowCount(), std::size(expected));
    ASSERT_EQ(rowNames(d).size(), table.rowCount());
    for (int row = 0; row < table.rowCount(); ++row) {
        const auto& e = expected[row];
        EXPECT_EQ(rowNames(d)[row], e.name);
        EXPECT_EQ(table.item(row, DriveWindow::kTextColumn)->text(),
                  QString::fromUtf8(e.name) + "\n" + QString::fromUtf8(e.below));
    }
    // In German the words and the number format are the program's language.
    useGerman();
    DriveController german(control.get());
    EXPECT_EQ(german.window()->oDeviceList->item(0, DriveWindow::kTextColumn)->text(),
              "/dev/loop0\n8,00 MB   (Datei /home/user/card.img, Bezeichnung \"HOLIDAY\")");

    auto image = [](const QImage& i) { return i.convertToFormat(QImage::Format_ARGB32); };
    const QImage cd = image(QPixmap(buildBin() + "/icon-CD.png").toImage());
    const QImage removable = image(QPixmap(buildBin() + "/icon-removable.png").toImage());
    ASSERT_FALSE(cd.isNull());
    ASSERT_FALSE(removable.isNull());
    for (int row = 0; row < d.numberOfRowsInTableView(); ++row) {
        const QVariant icon = d.objectValueForTableColumn("icon", row);
        ASSERT_TRUE(icon.canConvert<QPixmap>()) << row;
        EXPECT_TRUE(image(icon.value<QPixmap>().toImage()) == (row == 6 ? cd : removable)) << row;
    }
    EXPECT_FALSE(d.objectValueForTableColumn("text", 9).isValid());
    EXPECT_FALSE(d.objectValueForTableColumn("icon", -1).isValid());
}

TEST_F(DriveDialog, ClickShowsTheMediumAndOkChoosesIt) {
    DriveController d(control.get());
    DriveWindow* w = d.window();
    bool checked = false;
    whileRunning([&] {
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isModal());
        EXPECT_FALSE(w->oStart->isEnabled());
        ASSERT_NE(d.refreshTimer(), nullptr);
        EXPECT_TRUE(d.refreshTimer()->isActive());
        EXPECT_EQ(d.refreshTimer()->interval(), 2100);

        w->oDeviceList->selectRow(3);  // CARD
        EXPECT_TRUE(w->oStart->isEnabled());
        EXPECT_EQ(w->oBytesPerSector->text(), "512");
        EXPECT_EQ(w->oTotalSize->text(), "15189.50 MB");  // (31116288 - 8192) × 512 bytes
        ASSERT_NE(control->getCurrDevice(), nullptr);
        EXPECT_EQ(control->getCurrDevice()->name(), "CARD");

        w->oDeviceList->selectRow(6);  // the disc: 2048 bytes per sector
        EXPECT_EQ(w->oBytesPerSector->text(), "2048");
        EXPECT_EQ(w->oTotalSize->text(), "650.00 MB");
        EXPECT_EQ(control->getCurrDevice()->name(), "/dev/sr0");
        checked = true;
        QTest::mouseClick(w->oStart, Qt::LeftButton);
    });
    EXPECT_TRUE(d.execute());
    EXPECT_TRUE(checked);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(d.refreshTimer(), nullptr);
    EXPECT_EQ(control->getCurrDevice()->name(), "/dev/sr0");
    EXPECT_TRUE(log.contains("Starting timer..."));
    EXPECT_FALSE(log.contains("DriveController: nothing selected"));
}

// Enter chooses the row that looks current (framed, as the list shows it once it has the focus),
// also before a click or an arrow key has selected it; with an arrow key the row it moved to.
TEST_F(DriveDialog, EnterChoosesTheRowThatLooksCurrent) {
    const struct {
        const char* what;
        std::vector<Qt::Key> keys;
        const char* chosen;
    } cases[] = {
        {"first row current, none selected", {}, "/dev/loop0"},
        {"arrow down", {Qt::Key_Down}, "/dev/sdb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DriveController d(control.get());
        whileRunning([&] {
            QTableWidget& table = *d.window()->oDeviceList;
            table.setFocus();
            table.selectionModel()->setCurrentIndex(
                table.model()->index(0, DriveWindow::kTextColumn), QItemSelectionModel::NoUpdate);
            ASSERT_EQ(selectedRow(d), -1);
            ASSERT_FALSE(d.window()->oStart->isEnabled());
            for (const Qt::Key key : c.keys)
                QTest::keyClick(&table, key);
            QTest::keyClick(&table, Qt::Key_Return);
            // A failed expectation above leaves the dialog open: close it.
            if (d.window()->isVisible())
                d.window()->close();
        });
        EXPECT_TRUE(d.execute());
        ASSERT_NE(control->getCurrDevice(), nullptr);
        EXPECT_EQ(control->getCurrDevice()->name(), c.chosen);
    }
}

// In German the sizes of the drive dialog, the erase window and the scan window have the
// decimal comma, whatever format the desktop gives its numbers.
TEST_F(DriveDialog, SizesSpeakTheProgramsLanguage) {
    for (const bool german : {true, false}) {
        SCOPED_TRACE(german);
        if (german)
            useGerman();
        else
            Lang::sharedInstance().setTable({});
        const QString size = german ? "15189,50 MB" : "15189.50 MB";
        DriveController d(control.get());
        d.window()->oDeviceList->selectRow(3);  // CARD
        EXPECT_EQ(d.window()->oTotalSize->text(), size);
        WipeController& wipe = *control->getWipeController();
        wipe.show();
        EXPECT_EQ(wipe.window()->oTotalSize->text(), size);
        wipe.window()->hide();
        MainController scan(control.get());
        scan.show();
        EXPECT_EQ(scan.window()->oTotalSize->text(), size);
    }
}

// Close box, Escape and Cancel all end the dialog without a choice; the medium clicked last
// stays the current device.
TEST_F(DriveDialog, ClosingAnswersNoButKeepsTheClickedMedium) {
    const std::vector<std::function<void(DriveWindow*)>> closers = {
        [](DriveWindow* w) { w->close(); },
        [](DriveWindow* w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](DriveWindow* w) { QTest::mouseClick(w->cancelButton, Qt::LeftButton); }};
    for (std::size_t i = 0; i < closers.size(); ++i) {
        SCOPED_TRACE(i);
        log.clear();
        DriveController d(control.get());
        whileRunning([&] {
            d.window()->oDeviceList->selectRow(1);
            closers[i](d.window());
        });
        EXPECT_FALSE(d.execute());
        EXPECT_FALSE(d.window()->isVisible());
        ASSERT_NE(control->getCurrDevice(), nullptr);
        EXPECT_EQ(control->getCurrDevice()->name(), "/dev/sdb");
        EXPECT_TRUE(log.contains("DriveController windowShouldClose"));
        EXPECT_EQ(log.last(), "DriveController: nothing selected");
    }
}

// A medium that appears while the dialog is open shows at the next tick of the timer; the
// selection the user clicked moves with its medium to its new row as other media come and go;
// when the medium goes, nothing is selected and OK is disabled.
TEST_F(DriveDialog, RefreshKeepsTheSelectionOnItsMedium) {
    DriveController d(control.get());
    DriveWindow* w = d.window();
    whileRunning([&] {
        QTableWidget& table = *w->oDeviceList;
        QTest::mouseClick(
            table.viewport(), Qt::LeftButton, {},
            table.visualRect(table.model()->index(3, DriveWindow::kTextColumn)).center());
        ASSERT_EQ(selectedRow(d), 3);
        ASSERT_EQ(rowNames(d)[3], "CARD");
        tree.file("sys/block/loop1/size", "4096\n");
        tree.file("sys/block/loop1/loop/backing_file", "/home/user/other.img\n");
        QTRY_COMPARE_WITH_TIMEOUT(d.numberOfRowsInTableView(), 10, 60000);
        EXPECT_EQ(w->oDeviceList->rowCount(), 10);
        EXPECT_EQ(rowNames(d)[1], "/dev/loop1");
        EXPECT_EQ(selectedRow(d), 4);
        EXPECT_TRUE(w->oDeviceList->item(4, DriveWindow::kTextColumn)->text().startsWith("CARD\n"));
        EXPECT_TRUE(w->oStart->isEnabled());

        // Two media above it go.
        std::filesystem::remove_all(tree.path("sys/block/loop1"));
        std::filesystem::remove_all(tree.path("sys/block/sdb"));
        d.timerProc();
        ASSERT_EQ(rowNames(d).indexOf("CARD"), 2);
        EXPECT_EQ(selectedRow(d), 2);
        EXPECT_TRUE(w->oStart->isEnabled());
        EXPECT_EQ(w->oTotalSize->text(), "15189.50 MB");
        EXPECT_EQ(control->getCurrDevice()->name(), "CARD");

        std::filesystem::remove_all(tree.path("sys/block/sdc"));
        d.timerProc();
        EXPECT_FALSE(rowNames(d).contains("CARD"));
        EXPECT_EQ(selectedRow(d), -1);
        EXPECT_FALSE(w->oStart->isEnabled());
        EXPECT_TRUE(w->oTotalSize->text().isEmpty());
        w->close();
    });
    EXPECT_FALSE(d.execute());
}

// Each action hides the start window while the drive dialog runs; OK starts the scan of its
// kind or the erase, closing the dialog brings the start window back.
TEST_F(DriveDialog, StartWindowActions) {
    struct Action {
        const char* name;
        QPushButton* ActionWindow::*button;
        int scanType;  // -1: the erase
    };
    const Action actions[] = {{"photos", &ActionWindow::recoverPhotos, 0},
                              {"videos", &ActionWindow::recoverVideos, 1},
                              {"files", &ActionWindow::recoverFiles, 2},
                              {"erase", &ActionWindow::eraseMedia, -1}};
    ActionWindow* start = control->getActionController()->window();
    // With the start window hidden, the dialog is the only window: ending it must not end the
    // program.
    int lastClosed = 0;
    const auto watch =
        QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&lastClosed] { ++lastClosed; });
    for (const Action& a : actions) {
        SCOPED_TRACE(a.name);
        control->setScanType(5);
        alerts.clear();
        answers = {0};  // No to the erase confirmation
        bool ran = false;
        whileRunning([&] {
            auto* dialog = dynamic_cast<DriveWindow*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            EXPECT_FALSE(start->isVisible());
            dialog->oDeviceList->selectRow(1);  // /dev/sdb
            QTest::mouseClick(dialog->oStart, Qt::LeftButton);
            ran = true;
        });
        QTest::mouseClick(start->*a.button, Qt::LeftButton);
        EXPECT_TRUE(ran);
        EXPECT_EQ(control->getCurrDevice()->name(), "/dev/sdb");
        if (a.scanType >= 0) {
            EXPECT_EQ(control->getScanType(), a.scanType);
        } else {
            EXPECT_EQ(control->getScanType(), 5);
            ASSERT_FALSE(alerts.empty());
            EXPECT_EQ(alerts[0].title, "Wipe Confirmaton");
            EXPECT_EQ(alerts[0].message,
                      "Do you want to wipe '/dev/sdb' ? (WARNING! this will destroy all data)");
            EXPECT_EQ(alerts[0].buttons, (QStringList{"No", "Yes"}));
            // No: the erase window goes, the start window comes back.
            EXPECT_FALSE(control->getWipeController()->window()->isVisible());
            EXPECT_TRUE(start->isVisible());
        }
        control->showActionWindow();

        // Closed without a choice: the start window again, nothing started.
        control->setScanType(5);
        whileRunning([] { QApplication::activeModalWidget()->close(); });
        QTest::mouseClick(start->*a.button, Qt::LeftButton);
        EXPECT_TRUE(start->isVisible());
        EXPECT_EQ(control->getScanType(), 5);
    }
    QObject::disconnect(watch);
    EXPECT_EQ(lastClosed, 0);
}

}  // namespace
