// The drive selection of the whole-drive wipes over a made-up list of mounted removable volumes:
// what it offers (never the system disk), the checks of the chosen volume at OK and after the
// format, Wipe Drive (format, then wipe) and the free-space wipe (question, then wipe), and the
// commands of the main window that open it in its two modes, greyed while a wipe runs.

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "StartedWiper.h"
#include "VolumeLooks.h"
#include "platform/base/ProgramPaths.h"
#include "platform/desktop/IniProfile.h"
#include "platform/testing/FakeRegistry.h"
#include "support/GermanResourcesInForce.h"
#include "support/ModalPrompts.h"
#include "support/ScopedEnvironment.h"
#include "tests/support/FreshConfigHome.h"
#include "wiper/app/CDorvaneApp.h"
#include "wiper/app/LanguageChoice.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/drive/CDriveSelectDlg.h"
#include "wiper/app/drive/FormatDriveAutomation.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/engine/methods/SessionMethod.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// The whole text of the box shown after the format step returns Failed or NotSupported; the
// failed-format test compares the box list to exactly this one entry.
const QString kFailed = QStringLiteral("Disk processing failed or cancelled");

// Every test here builds four made-up volumes inside a temporary media folder and opens the dialog
// over them. The format and wipe steps are replaced by recorders, and every prompt is captured
// into boxes_ and answered with answer_. Nothing is written to a real drive.
class DriveSelectDlgTest : public testsupport::FreshConfigHome {
protected:
    void SetUp() override {
        FreshConfigHome::SetUp();
        // The mount points are folders inside media_, so the volumes below make no sense without
        // it.
        ASSERT_TRUE(media_.isValid());
        profile_ = std::make_unique<platform::IniProfile>(platform::skarvelProfileFile());
        // "gone" gets no folder here; the listing test expects only CARD and STICK, so this volume
        // is left out of the rows along with the system disk.
        for (const char* name : {"card", "stick", "system"})
            ASSERT_TRUE(QDir(media_.path()).mkpath(name));
        // The order fixes the rows: row 0 is the card and row 1 the stick. The change cases edit
        // v[0], which is the card chosen at row 0, so erasing it leaves 1 row and changing its
        // source leaves 2.
        volumes_ = {volume("/dev/sdb1", "card", "FAT32", "CARD"),
                    volume("/dev/sdc1", "stick", "NTFS", "STICK"),
                    volume("/dev/sda1", "system", "FAT32", "SYSTEM", true),
                    volume("/dev/sdd1", "gone", "FAT", "NOMEDIA")};
    }

    // Builds one volume whose mount point lies under media_, so the expected row texts can be
    // built with mountPoint() too.
    platform::RemovableVolume volume(const char* source, const char* folder, const char* fs,
                                     const char* label, bool system = false) const {
        platform::RemovableVolume v;
        v.source = source;
        v.mountPoint = mountPoint(folder).toStdString();
        v.fileSystem = fs;
        v.label = label;
        v.systemDisk = system;
        return v;
    }
    QString mountPoint(const char* folder) const { return media_.filePath(folder); }

    // The dialog as the commands run it, over the made-up volumes, recording its steps.
    std::unique_ptr<CDriveSelectDlg> open(int mode, int formatResult = 1) {
        // The volume source returns a copy of volumes_ on each call, so a test that edits volumes_
        // after opening is seen at the next listing or check.
        auto dialog = std::make_unique<CDriveSelectDlg>(nullptr, *profile_, session_);
        dialog->SetMode(mode);
        dialog->SetVolumeSource([this] { return platform::RemovableVolumes(volumes_); });
        // Records "format <root>" and notes whether the wipe slot is busy during the format. It
        // then runs the afterFormat_ hook and returns formatResult; with the default 1 the tests
        // expect the wipe to follow.
        dialog->SetFormatStep([this, formatResult](QWidget*, const QString& root) {
            steps_ << "format " + root;
            slotHeldInFormat_ = WipeSlot::Busy();
            // Lets a test change the volumes between the format and the check the dialog makes
            // after it.
            if (afterFormat_)
                afterFormat_();
            return formatResult;
        });
        // Records "wipe <root>", the report title flag of the engine, and whether the busy signs
        // and OK were shown at the moment the wipe starts.
        dialog->SetWipeStep([this](std::unique_ptr<CWipeEngine>& engine, const QString& root) {
            steps_ << "wipe " + root;
            titleFlag_ = engine->ReportTitleFlag();
            // dialog_ is set before show(), so it is there whenever OK reaches this step; the null
            // check covers a step run with no dialog recorded.
            CDriveSelectDlg* shown = dialog_;
            if (shown != nullptr) {
                // Both the searching text and the animation must be visible for busyShown_ to be
                // true.
                busyShown_ = control<QLabel>(*shown, res::IDC_DRIVE_SEARCHING)->isVisible() &&
                             control<QWidget>(*shown, CDriveSelectDlg::kAnimationId)->isVisible();
                buttonsEnabled_ = control<QPushButton>(*shown, res::IDOK)->isEnabled();
            }
            // A started wipe takes the engine.
            engine.reset();
            // Reporting a started wipe; the tests then expect the dialog Accepted and GetEngine()
            // to give null.
            return true;
        });
        // Points to the most recently opened dialog, which the wipe step inspects.
        dialog_ = dialog.get();
        dialog->show();
        // Rows are only read after the first listing has ended; EXPECT rather than ASSERT because
        // this helper returns a value.
        EXPECT_TRUE(listed(*dialog));
        return dialog;
    }

    template <typename Widget>
    static Widget* control(QWidget& dialog, int id) {
        // Controls are found by their object name, which is the resource id written as a number.
        return dialog.findChild<Widget*>(QString::number(id));
    }
    static QTreeWidget& list(CDriveSelectDlg& dialog) {
        return *control<QTreeWidget>(dialog, res::IDC_DRIVE_LIST);
    }
    static QStringList rows(CDriveSelectDlg& dialog) {
        // Column 0 of each row, for example "CARD (<media>/card)".
        QStringList out;
        for (int i = 0; i < list(dialog).topLevelItemCount(); ++i)
            out << list(dialog).topLevelItem(i)->text(0);
        return out;
    }
    // The list's look at the volumes has ended (a hang guard only).
    static bool listed(const CDriveSelectDlg& dialog) {
        return looktest::waitFor([&dialog] { return !dialog.Listing(); });
    }
    static void choose(CDriveSelectDlg& dialog, int row) {
        // In the list's single-selection mode, making the row current also selects it.
        list(dialog).setCurrentItem(list(dialog).topLevelItem(row));
    }
    // OK, and the looks it starts have ended (a refused choice is listed again).
    static void clickOk(CDriveSelectDlg& dialog) {
        // A refused choice starts a new listing, so the wait covers both the check and that
        // listing.
        control<QPushButton>(dialog, res::IDOK)->click();
        EXPECT_TRUE(
            looktest::waitFor([&dialog] { return !dialog.Checking() && !dialog.Listing(); }));
    }
    static bool stillOpen(CDriveSelectDlg& dialog) {
        // QDialog::Rejected is also 0, so visibility is what tells a dialog still waiting apart
        // from one closed by Cancel.
        return dialog.isVisible() && dialog.result() == 0;
    }

    QTemporaryDir media_;
    // Passed to the dialog; the free-space test sets its session method before opening.
    SessionMethod session_;
    std::unique_ptr<platform::IniProfile> profile_;
    std::vector<platform::RemovableVolume> volumes_;
    // Empty unless a test needs to change the volumes during the format.
    std::function<void()> afterFormat_;
    CDriveSelectDlg* dialog_ = nullptr;
    QStringList steps_;
    bool busyShown_ = false;
    bool buttonsEnabled_ = true;
    bool slotHeldInFormat_ = false;
    bool titleFlag_ = false;
    QStringList boxes_;
    // The answer to every prompt: Ok by default, Cancel to decline the free-space question.
    platform::PromptResult answer_ = platform::PromptResult::Ok;
    // Declared after boxes_ and answer_, so it is destroyed before the fields its handler uses.
    testsupport::ScopedModalPrompts prompts_{[this](const platform::PromptRequest& request) {
        boxes_ << request.text;
        return answer_;
    }};
};

TEST_F(DriveSelectDlgTest, OffersTheMountedRemovableVolumesButNeverTheSystemDisk) {
    // Both modes must list the same volumes; only the prompt text differs between them.
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        auto dialog = open(mode);
        EXPECT_EQ(dialog->windowTitle(), "Drive Selection");
        EXPECT_EQ(rows(*dialog), (QStringList{"CARD (" + mountPoint("card") + ")",
                                              "STICK (" + mountPoint("stick") + ")"}));
        QTreeWidget& drives = list(*dialog);
        EXPECT_EQ(drives.headerItem()->text(0), "Drive Name");
        EXPECT_EQ(drives.headerItem()->text(1), "File System");
        EXPECT_EQ(drives.headerItem()->text(2), "Size");
        EXPECT_EQ(drives.topLevelItem(0)->text(1), "FAT32");
        EXPECT_EQ(drives.topLevelItem(1)->text(1), "NTFS");
        EXPECT_FALSE(drives.topLevelItem(0)->text(2).isEmpty());
        EXPECT_FALSE(drives.topLevelItem(0)->icon(0).isNull());
        // Each of the three columns must be wide enough to read, at least 100 pixels.
        for (int column = 0; column < 3; ++column)
            EXPECT_GE(drives.columnWidth(column), 100);
        EXPECT_EQ(drives.selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_FALSE(control<QLabel>(*dialog, res::IDC_DRIVE_SEARCHING)->isVisible());
        EXPECT_FALSE(control<QWidget>(*dialog, CDriveSelectDlg::kAnimationId)->isVisible());
        // Only Wipe Drive loses the files; the free-space wipe says it keeps them.
        const QString prompt = control<QLabel>(*dialog, res::IDC_DRIVE_PROMPT)->text();
        EXPECT_EQ(prompt.contains("WARNING: All data will be gone on the selected drive."),
                  mode == 1)
            << prompt.toStdString();
        EXPECT_EQ(prompt.contains("The files on the drive are kept"), mode == 0)
            << prompt.toStdString();
        // Nothing chosen: OK does nothing.
        clickOk(*dialog);
        EXPECT_TRUE(stillOpen(*dialog));
        EXPECT_TRUE(steps_.isEmpty());
        EXPECT_TRUE(boxes_.isEmpty());
    }
    auto dialog = open(1);
    // A fixed size, with events processed so the layout has settled before the screenshot is taken
    // into the build folder.
    dialog->resize(520, 300);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(QStringLiteral(TEMBRIX_BINARY_DIR "/wiper-drives.png")));
}

// Enter chooses the row that looks current (framed, as the list shows it once it has the focus),
// also before a click or an arrow key has selected it; with an arrow key the row it moved to.
TEST_F(DriveSelectDlgTest, EnterChoosesTheRowThatLooksCurrent) {
    const struct {
        const char* what;
        std::vector<Qt::Key> keys;
        const char* folder;
    } cases[] = {
        {"first row current, none selected", {}, "card"},
        {"arrow down", {Qt::Key_Down}, "stick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // steps_ belongs to the fixture, so each case starts empty.
        steps_.clear();
        auto dialog = open(1);
        QTreeWidget& drives = list(*dialog);
        drives.setFocus();
        // NoUpdate makes row 0 current without selecting it; the next line proves nothing is
        // selected, so Enter must go by the current row. Down then moves from row 0 to the stick.
        drives.selectionModel()->setCurrentIndex(drives.model()->index(0, 0),
                                                 QItemSelectionModel::NoUpdate);
        ASSERT_TRUE(drives.selectedItems().isEmpty());
        for (const Qt::Key key : c.keys)
            QTest::keyClick(&drives, key);
        QTest::keyClick(&drives, Qt::Key_Return);
        EXPECT_TRUE(
            looktest::waitFor([&dialog] { return !dialog->Checking() && !dialog->Listing(); }));
        // Mode 1 is Wipe Drive, so Enter must lead to a format followed by a wipe of the same
        // folder.
        EXPECT_EQ(steps_,
                  (QStringList{"format " + mountPoint(c.folder), "wipe " + mountPoint(c.folder)}));
        EXPECT_FALSE(stillOpen(*dialog));
    }
}

// What happened to the chosen volume between the listing and OK.
struct Change {
    const char* name;
    std::function<void(std::vector<platform::RemovableVolume>&)> apply;
    const char* message;
    // The number of rows on the listing the dialog makes after refusing.
    int rowsAfter;
};

// Lets gtest print a case by its name rather than by its bytes.
void PrintTo(const Change& change, std::ostream* os) {
    *os << change.name;
}

// Three changes times two modes, six tests in all.
class DriveSelectChanges : public DriveSelectDlgTest,
                           public testing::WithParamInterface<std::tuple<Change, int>> {};

TEST_P(DriveSelectChanges, AChangedChoiceIsRefusedWithAMessageAndNothingIsWritten) {
    const auto& [change, mode] = GetParam();
    auto dialog = open(mode);
    choose(*dialog, 0);
    // The volumes change only after the choice, so the check at OK sees the edited copy while the
    // dialog still shows the old row.
    change.apply(volumes_);
    clickOk(*dialog);
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(change.message)) << boxes_[0].toStdString();
    EXPECT_TRUE(steps_.isEmpty()) << "no format, no wipe";
    EXPECT_TRUE(stillOpen(*dialog));
    // After a refusal both buttons work again, so the user can choose anew or cancel.
    EXPECT_TRUE(control<QPushButton>(*dialog, res::IDOK)->isEnabled());
    EXPECT_TRUE(control<QPushButton>(*dialog, res::IDCANCEL)->isEnabled());
    ASSERT_TRUE(listed(*dialog));
    EXPECT_EQ(rows(*dialog).size(), change.rowsAfter) << "listed again";
    // The engine is kept for the next choice.
    EXPECT_NE(dialog->GetEngine(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DriveSelectChanges,
    testing::Combine(
        testing::Values(Change{"Vanished", [](auto& v) { v.erase(v.begin()); },
                               "is no longer there", 1},
                        Change{"AnotherMedium", [](auto& v) { v[0].source = "/dev/sde1"; },
                               "Another medium is now mounted at", 2},
                        Change{"NowOnTheSystemDisk", [](auto& v) { v[0].systemDisk = true; },
                               "running system", 1}),
        testing::Values(0, 1)),
    [](const auto& param) {
        // Names such as "VanishedMode0" and "AnotherMediumMode1".
        return std::string(std::get<0>(param.param).name) + "Mode" +
               std::to_string(std::get<1>(param.param));
    });

// The refusals speak the language of the program.
TEST_F(DriveSelectDlgTest, AChangedChoiceIsRefusedInGerman) {
    // German resources stay in force for this test only.
    const GermanResourcesInForce german;
    ASSERT_TRUE(german.loaded()) << german.error().toStdString();
    const struct {
        const char* what;
        std::function<void(std::vector<platform::RemovableVolume>&)> apply;
        const char* says;
    } cases[] = {
        {"vanished", [](auto& v) { v.erase(v.begin()); }, "ist nicht mehr vorhanden"},
        {"another medium", [](auto& v) { v[0].source = "/dev/sde1"; },
         "ist jetzt ein anderes Medium eingehängt"},
        {"system disk", [](auto& v) { v[0].systemDisk = true; }, "des laufenden Systems"},
    };
    // Each case edits volumes_, so the first listing is restored before every case.
    const std::vector<platform::RemovableVolume> listed = volumes_;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        volumes_ = listed;
        boxes_.clear();
        auto dialog = open(1);
        choose(*dialog, 0);
        c.apply(volumes_);
        clickOk(*dialog);
        ASSERT_EQ(boxes_.size(), 1);
        // The expected German texts contain umlauts and are held as UTF-8.
        EXPECT_TRUE(boxes_[0].contains(QString::fromUtf8(c.says))) << boxes_[0].toStdString();
        EXPECT_TRUE(steps_.isEmpty());
    }
}

TEST_F(DriveSelectDlgTest, WipeDriveFormatsTheChosenVolumeAndThenWipesItsFreeSpace) {
    auto dialog = open(1);
    // Row 1 is the stick, so a wrong row would show up as the card's folder.
    choose(*dialog, 1);
    clickOk(*dialog);
    EXPECT_EQ(steps_,
              (QStringList{"format " + mountPoint("stick"), "wipe " + mountPoint("stick")}));
    EXPECT_TRUE(boxes_.isEmpty()) << "no question of the dialog's own: the format window asks";
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->GetEngine(), nullptr) << "the wipe took the engine";
    // Nothing could take the wipe slot between the format and the wipe; the certificate of the
    // whole-drive wipe gets its own title.
    EXPECT_TRUE(slotHeldInFormat_);
    EXPECT_TRUE(titleFlag_);
    EXPECT_FALSE(WipeSlot::Busy());
}

TEST_F(DriveSelectDlgTest, WipeDriveWithTheWipeSlotTakenFormatsNothingAndSaysSo) {
    {
        // Holding a WipeSlot stands for a wipe running elsewhere for the whole block.
        const WipeSlot taken;  // a wipe runs elsewhere
        auto dialog = open(1);
        choose(*dialog, 0);
        clickOk(*dialog);
        EXPECT_TRUE(steps_.isEmpty()) << "nothing formatted, nothing wiped";
        // Joining with '|' makes any extra box show up in the compared text.
        EXPECT_EQ(boxes_.join('|').toStdString(),
                  "Another wipe is running. Let it finish before you start a new one.\nNothing "
                  "was formatted and nothing was wiped.");
        EXPECT_FALSE(stillOpen(*dialog));
    }
    // The slot frees once the outer WipeSlot leaves scope.
    EXPECT_FALSE(WipeSlot::Busy());
}

TEST_F(DriveSelectDlgTest, TheFreeSpaceWipeHasTheFreeSpaceTitleAndTheMethodIsNamedBeforehand) {
    session_.m_bSessionMethod = true;
    session_.m_nSessionMethod = 12;  // Gutmann, chosen for this run
    auto dialog = open(0);
    EXPECT_EQ(control<QLabel>(*dialog, res::IDC_DRIVE_INFO)->text(),
              "Wipe method: " + dialog->GetEngine()->GetMethodName(12) + ", passes: 35");
    choose(*dialog, 0);
    clickOk(*dialog);
    EXPECT_EQ(steps_, QStringList{"wipe " + mountPoint("card")});
    // The free-space wipe has no whole-drive title.
    EXPECT_FALSE(titleFlag_);
}

TEST_F(DriveSelectDlgTest, AFailedOrImpossibleFormatIsReportedAndNothingIsWiped) {
    // Both results leave only the format recorded and the same failure box, and the dialog still
    // closes as Accepted.
    for (const int result : {FormatDriveAutomation::Failed, FormatDriveAutomation::NotSupported}) {
        SCOPED_TRACE(result);
        steps_.clear();
        boxes_.clear();
        auto dialog = open(1, result);
        choose(*dialog, 0);
        clickOk(*dialog);
        EXPECT_EQ(steps_, QStringList{"format " + mountPoint("card")});
        EXPECT_EQ(boxes_, QStringList{kFailed});
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
}

TEST_F(DriveSelectDlgTest, AVolumeNotMountedAgainAfterTheFormatIsNotFilled) {
    // The card disappears from the volumes during the format, so the check after it finds nothing
    // mounted at its folder.
    afterFormat_ = [this] { volumes_.erase(volumes_.begin()); };
    auto dialog = open(1);
    choose(*dialog, 0);
    clickOk(*dialog);
    EXPECT_EQ(steps_, QStringList{"format " + mountPoint("card")});
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains("not mounted there again")) << boxes_[0].toStdString();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(DriveSelectDlgTest, FreeSpaceWipeAsksFirstAndShowsItIsBusyWhileTheWipeStarts) {
    auto dialog = open(0);
    choose(*dialog, 0);
    // The first OK answers the question with Cancel: nothing starts and the dialog stays. The
    // second OK answers Ok and the wipe follows.
    answer_ = platform::PromptResult::Cancel;
    clickOk(*dialog);
    EXPECT_EQ(boxes_, QStringList{"All other the applications should be closed, otherwise they "
                                  "may become unstable.\nThis process may take a long time and "
                                  "cause high disk activity."});
    EXPECT_TRUE(steps_.isEmpty());
    EXPECT_TRUE(stillOpen(*dialog));

    answer_ = platform::PromptResult::Ok;
    clickOk(*dialog);
    EXPECT_EQ(steps_, QStringList{"wipe " + mountPoint("card")}) << "no format";
    EXPECT_TRUE(busyShown_) << "the searching text and the animation while the wipe starts";
    // OK is disabled while the wipe starts.
    EXPECT_FALSE(buttonsEnabled_);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(DriveSelectDlgTest, CancelDropsTheEngineAndStartsNothing) {
    auto dialog = open(1);
    ASSERT_NE(dialog->GetEngine(), nullptr);
    choose(*dialog, 0);
    control<QPushButton>(*dialog, res::IDCANCEL)->click();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    // Cancel drops the engine as well as closing the dialog.
    EXPECT_EQ(dialog->GetEngine(), nullptr);
    EXPECT_TRUE(steps_.isEmpty());
}

// The main window's commands 32788 and 32792 open the dialog in modes 0 and 1.
class DriveCommands : public testing::Test {
protected:
    void SetUp() override {
        // devices_ points the program at this file, so it must exist, empty, before the wiper
        // starts.
        QFile devices(wiper_.state.path() + "/none.ini");
        ASSERT_TRUE(devices.open(QIODevice::WriteOnly));
        wiper_.Start();
        // Start can fail a fatal assertion; frame_ then stays null and the test body stops at its
        // first use.
        if (HasFatalFailure())
            return;
        frame_ = wiper_.frame;
    }
    void TearDown() override { wiper_.Stop(); }

    // Runs the command and closes the dialog it opens with Cancel; the modes of the dialogs seen.
    std::vector<int> run(int command) {
        // OnCommand returns only after the dialog it opens has closed, so a 10 ms timer running in
        // that event loop finds the modal dialog and closes it. A greyed command opens no dialog
        // and yields an empty list.
        std::vector<int> modes;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (auto* dialog = dynamic_cast<CDriveSelectDlg*>(QApplication::activeModalWidget())) {
                // Only a dialog still waiting is counted, so one already rejected is not counted
                // twice by a later tick.
                if (dialog->isVisible() && dialog->result() == 0) {
                    modes.push_back(dialog->IsWipeDrive());
                    EXPECT_NE(dialog->GetEngine(), nullptr);
                    EXPECT_EQ(dialog->parentWidget(), frame_);
                    dialog->reject();
                }
            }
        });
        timer.start(10);
        frame_->OnCommand(command);
        return modes;
    }

    StartedWiper wiper_;
    // No volume of the machine: an empty device table.
    testsupport::ScopedEnvironment devices_{"TEMBRIX_DEVICE_TABLE",
                                            (wiper_.state.path() + "/none.ini").toLocal8Bit()};
    CMainFrame* frame_ = nullptr;
};

TEST_F(DriveCommands, OpenTheDriveSelectionInTheirModesAndAreGreyedWhileAWipeRuns) {
    EXPECT_EQ(run(res::ID_WIPE_FREE_SPACE), std::vector<int>{0});
    EXPECT_EQ(run(res::ID_WIPE_DRIVE), std::vector<int>{1});
    // Enabled states are only refreshed by the idle update, so it runs before each look at the
    // actions.
    frame_->OnIdleUpdate();
    const QList<QAction*> wipeDrive = frame_->CommandActions(res::ID_WIPE_DRIVE);
    ASSERT_FALSE(wipeDrive.isEmpty()) << "menu entry and toolbar button";
    EXPECT_TRUE(wipeDrive.front()->isEnabled());

    CDorvaneView* view = frame_->MDIGetActive()->GetActiveView();
    view->EnableWipeCommands(false);
    frame_->OnIdleUpdate();
    for (QAction* action : frame_->CommandActions(res::ID_WIPE_DRIVE))
        EXPECT_FALSE(action->isEnabled());
    EXPECT_TRUE(run(res::ID_WIPE_FREE_SPACE).empty());
    EXPECT_TRUE(run(res::ID_WIPE_DRIVE).empty());
    // Restored so the frame leaves this test with its commands enabled.
    view->EnableWipeCommands(true);
}

// A wipe started from one browser window greys the commands that start a wipe, the method
// dialog and Exit in every other window too; what does not start a wipe stays.
TEST_F(DriveCommands, ASecondWindowGreysTheWipeCommandsWhileAWipeRuns) {
    // The free-space wipe has no entry in the English menus: it is run and must open nothing.
    const int wipeCommands[] = {res::ID_DELETE, res::ID_CUSTOM_DELETE, res::ID_SELECT_DELETE_TYPE,
                                res::ID_WIPE_DRIVE, res::ID_APP_EXIT};
    const auto enabled = [&](int id) {
        // A command with no action fails here, because all_of over an empty list would be true.
        const QList<QAction*> actions = frame_->CommandActions(id);
        EXPECT_FALSE(actions.isEmpty()) << id;
        return std::all_of(actions.begin(), actions.end(),
                           [](const QAction* a) { return a->isEnabled(); });
    };
    CChildFrame* second = frame_->OnFileNew();
    ASSERT_NE(second, nullptr);
    // The second window is active, so the greying below comes from the slot alone and not from
    // this window's own view.
    ASSERT_EQ(frame_->MDIGetActive(), second);
    {
        const WipeSlot running;  // the wipe of the first window
        frame_->OnIdleUpdate();
        for (const int id : wipeCommands)
            EXPECT_FALSE(enabled(id)) << id;
        // Refresh starts no wipe and stays enabled.
        EXPECT_TRUE(enabled(res::ID_REFRESH));
        EXPECT_TRUE(run(res::ID_WIPE_DRIVE).empty());
        EXPECT_TRUE(run(res::ID_WIPE_FREE_SPACE).empty());
    }
    // Once the slot is released, every wipe command is enabled again after the next idle update.
    frame_->OnIdleUpdate();
    for (const int id : wipeCommands)
        EXPECT_TRUE(enabled(id)) << id;
}

}  // namespace
