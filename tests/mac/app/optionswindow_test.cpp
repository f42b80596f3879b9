/*
 * Tests the options window against the user defaults file. Stored and iniOf write a full set of
 * options before start(); the window must show each one, and OK must write it back unchanged.
 * Further tests check how OK reads edited or out-of-range controls, how the sliders step, that
 * Cancel and the folder chooser write nothing, and that a save that fails raises an alert, keeps
 * the window open and keeps the edits for the running program.
 */
#include "support/MacAppFixture.h"

#include "mac/app/OptionsController.h"
#include "platform/desktop/UserDefaults.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QtTest/QTest>

namespace {

using OptionsWindowTest = MacApp;

// Every stored option as the user defaults hold it, shown by the window and written back by OK.
struct Stored {
    // One field per stored key; maxFileSize is in bytes, while the window shows kilobytes.
    int searchFor;
    QString destination, prefix;
    bool searchOnly;
    QString type;
    bool sizeSwitch;
    int maxFileSize, secAtOnce, retryCount;
    bool detectOLE, thumbnails;
};

// Builds the defaults text: bools as true and false, the destination in quotes so spaces and
// non-ASCII letters survive.
QByteArray iniOf(const Stored& s) {
    auto b = [](bool v) { return v ? QByteArray("true") : QByteArray("false"); };
    return "SearchFor=" + QByteArray::number(s.searchFor) + "\nDestinationFolder=\"" +
           s.destination.toUtf8() + "\"\nFileNamePrefix=" + s.prefix.toUtf8() +
           "\nSearchOnlySwitch=" + b(s.searchOnly) + "\nSearchOnlyType=" + s.type.toUtf8() +
           "\nMaxFileSizeSwitch=" + b(s.sizeSwitch) +
           "\nMaxFileSize=" + QByteArray::number(s.maxFileSize) +
           "\nTuneSecAtOnce=" + QByteArray::number(s.secAtOnce) +
           "\nTuneRetryCount=" + QByteArray::number(s.retryCount) +
           "\nDetectOLEfiles=" + b(s.detectOLE) + "\nShowThumbnails=" + b(s.thumbnails) + "\n";
}

TEST_F(OptionsWindowTest, EveryOptionIsShownAndStoredUnchanged) {
    // Cases reach the slider ends (1 and 2000, 0 and 10), an empty type and a largest size that
    // divides by 1024 exactly: 2147482624 / 1024 = 2097151, so it comes back unchanged.
    const Stored cases[] = {
        {0, "/media/photos/Gerettet ü", "card_", true, "CR2", true, 1048576, 1, 0, false, false},
        {1, "/tmp/a b", "x", false, "mp3", false, 0, 129, 7, true, false},
        {2, "/r", "p", true, "", true, 2147482624, 2000, 10, false, true},
        {3, "/home/u/Recovered", "file", false, "JPG", false, 10485760, 128, 1, true, true},
    };
    for (const Stored& c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        storeDefaults(iniOf(c));
        auto control = start();
        OptionsController* options = control->getOptionsController();
        options->show();
        const OptionsWindow* w = options->window();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->oSearchFor->count(), 4);
        EXPECT_EQ(w->oSearchFor->currentIndex(), c.searchFor);
        EXPECT_EQ(w->oDestinationFolder->text(), c.destination);
        EXPECT_EQ(w->oFileNamePrefix->text(), c.prefix);
        EXPECT_EQ(w->oSearchOnlySwitch->isChecked(), c.searchOnly);
        EXPECT_EQ(w->oSearchOnlyType->text(), c.type);
        EXPECT_EQ(w->oMaxFileSizeSwitch->isChecked(), c.sizeSwitch);
        // The field shows kilobytes: 1048576 bytes appear as "1024".
        EXPECT_EQ(w->oMaxFileSize->text(), QString::number(c.maxFileSize / 1024));
        EXPECT_EQ(w->oSecAtOnceSlider->value(), c.secAtOnce);
        EXPECT_EQ(w->oRetrySlider->value(), c.retryCount);
        EXPECT_EQ(w->oSecAtOnceValue->text(), QString::number(c.secAtOnce));
        EXPECT_EQ(w->oRetryValue->text(), QString::number(c.retryCount));

        // Removing the file makes every value read below come only from what OK wrote.
        QFile::remove(defaultsFile());
        options->okClick();
        EXPECT_FALSE(w->isVisible());
        const platform::UserDefaults d(defaultsFile());
        EXPECT_EQ(d.integerForKey("SearchFor"), c.searchFor);
        EXPECT_EQ(d.stringForKey("DestinationFolder"), c.destination);
        EXPECT_EQ(d.stringForKey("FileNamePrefix"), c.prefix);
        EXPECT_EQ(d.boolForKey("SearchOnlySwitch"), c.searchOnly);
        EXPECT_EQ(d.stringForKey("SearchOnlyType"), c.type);
        EXPECT_EQ(d.boolForKey("MaxFileSizeSwitch"), c.sizeSwitch);
        EXPECT_EQ(d.integerForKey("MaxFileSize"), c.maxFileSize);
        EXPECT_EQ(d.integerForKey("TuneSecAtOnce"), c.secAtOnce);
        EXPECT_EQ(d.integerForKey("TuneRetryCount"), c.retryCount);
        EXPECT_EQ(d.boolForKey("DetectOLEfiles"), c.detectOLE);
        EXPECT_EQ(d.boolForKey("ShowThumbnails"), c.thumbnails);
        // OK writes options only; the crash-guard flag is not among them.
        EXPECT_FALSE(d.hasObject("DidFinishScanning"));
    }
}

// Text sizes are kilobytes: "10240" gives 10485760 bytes, "abc" and "-3" give 0, and "99999999" ×
// 1024 exceeds the int range, so 2147483647 is stored.
TEST_F(OptionsWindowTest, OkTakesTheControlsAsTheyStand) {
    const struct {
        int secPosition, retryPosition;
        const char* size;
        int searchFor;
        int secAtOnce, retryCount, maxFileSize;
    } cases[] = {
        {1, 0, "10240", 0, 1, 0, 10485760},
        {128, 10, "abc", 2, 128, 10, 0},
        {2000, 1, "-3", 1, 2000, 1, 0},
        {0, 11, "99999999", 3, 1, 10, 2147483647},  // beyond the ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto control = start();
        OptionsController* options = control->getOptionsController();
        options->show();
        OptionsWindow* w = options->window();
        // QSlider clamps out-of-range values, so 0 becomes 1 and 11 becomes 10 before OK reads
        // them.
        w->oSecAtOnceSlider->setValue(c.secPosition);
        w->oRetrySlider->setValue(c.retryPosition);
        w->oMaxFileSize->setText(c.size);
        w->oSearchFor->setCurrentIndex(c.searchFor);
        options->okClick();
        EXPECT_EQ(options->secAtOnce(), c.secAtOnce);
        EXPECT_EQ(options->retryCount(), c.retryCount);
        EXPECT_EQ(options->maxFileSize(), c.maxFileSize);
        EXPECT_EQ(options->searchFor(), c.searchFor);
        const platform::UserDefaults d(defaultsFile());
        EXPECT_EQ(d.integerForKey("TuneSecAtOnce"), c.secAtOnce);
        // Only two keys are checked on disk; the rest are checked through the controller above.
        EXPECT_EQ(d.integerForKey("MaxFileSize"), c.maxFileSize);
    }
}

// The sliders move one unit per key press over their whole range and show their value, in the
// program's number format.
TEST_F(OptionsWindowTest, SlidersStepOneUnitAndShowTheirValue) {
    // Known start positions, so each key press has a known result.
    storeDefaults("TuneSecAtOnce=128\nTuneRetryCount=1\n");
    auto control = start();
    OptionsController* options = control->getOptionsController();
    options->show();
    OptionsWindow* w = options->window();
    const struct {
        QSlider* slider;
        const QLabel* value;
        int minimum, start, maximum;
    } sliders[] = {{w->oSecAtOnceSlider, w->oSecAtOnceValue, 1, 128, 2000},
                   {w->oRetrySlider, w->oRetryValue, 0, 1, 10}};
    for (const auto& c : sliders) {
        SCOPED_TRACE(c.slider->objectName().toStdString());
        EXPECT_EQ(c.slider->minimum(), c.minimum);
        EXPECT_EQ(c.slider->maximum(), c.maximum);
        const struct {
            Qt::Key key;
            int value;
        } presses[] = {{Qt::Key_Right, c.start + 1}, {Qt::Key_Left, c.start},
                       {Qt::Key_Left, c.start - 1},  {Qt::Key_End, c.maximum},
                       {Qt::Key_Right, c.maximum},   {Qt::Key_Home, c.minimum},
                       {Qt::Key_Up, c.minimum + 1}};
        ASSERT_EQ(c.slider->value(), c.start);
        for (const auto& p : presses) {
            QTest::keyClick(c.slider, p.key);
            EXPECT_EQ(c.slider->value(), p.value) << p.key;
            EXPECT_EQ(c.value->text(), QString::number(p.value)) << p.key;
        }
    }
    // Each slider ends at its minimum plus one after the last press: 1 + 1 = 2 and 0 + 1 = 1.
    options->okClick();
    EXPECT_EQ(options->secAtOnce(), 2);
    EXPECT_EQ(options->retryCount(), 1);
}

TEST_F(OptionsWindowTest, CancelAndTheFolderChooserWriteNothing) {
    auto control = start();
    OptionsController* options = control->getOptionsController();
    // The first call picks a folder; the second returns nothing, as a cancelled chooser does.
    std::deque<std::optional<QString>> choices{QString("/mnt/chosen"), std::nullopt};
    options->setFolderChooser([&choices](const QString& startFolder) {
        // The chooser opens at the home folder on both calls, even after a folder was chosen.
        EXPECT_EQ(startFolder, QDir::homePath());
        auto c = choices.front();
        choices.pop_front();
        return c;
    });
    options->show();
    options->folderClick();
    EXPECT_EQ(options->window()->oDestinationFolder->text(), "/mnt/chosen");
    options->folderClick();  // cancelled: the field stays
    EXPECT_EQ(options->window()->oDestinationFolder->text(), "/mnt/chosen");
    options->window()->oFileNamePrefix->setText("changed");
    // Cancel drops both the chosen folder and the edited prefix, and no defaults file is ever
    // created.
    options->cancelClick();
    EXPECT_FALSE(options->window()->isVisible());
    EXPECT_EQ(options->destination(), QDir::homePath() + "/Recovered");
    EXPECT_EQ(options->fileNamePrefix(), "file");
    EXPECT_FALSE(QFile::exists(defaultsFile()));
}

TEST_F(OptionsWindowTest, AFailedSaveIsShownAndTheWindowStays) {
    // A file where the configuration folder of the program should be.
    QFile blocker(QFileInfo(defaultsFile()).absolutePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto control = start();
    OptionsController* options = control->getOptionsController();
    options->show();
    options->window()->oFileNamePrefix->setText("kept");
    options->okClick();
    ASSERT_EQ(alertTitles(), QStringList{"Options not saved"});
    const QString folder = QFileInfo(defaultsFile()).absolutePath();
    EXPECT_EQ(alerts[0].message,
              "The options could not be saved: Cannot create the folder " + folder);
    EXPECT_TRUE(options->window()->isVisible());
    // The unsaved prefix is still used for this run.
    EXPECT_EQ(options->fileNamePrefix(), "kept");  // in use for this run

    // In the program's language, the reason too.
    useGerman();
    alerts.clear();
    options->okClick();
    ASSERT_EQ(alertTitles(), QStringList{"Optionen nicht gespeichert"});
    EXPECT_EQ(alerts[0].message, "Die Optionen konnten nicht gespeichert werden: Der Ordner " +
                                     folder + " kann nicht angelegt werden");
}

}  // namespace
