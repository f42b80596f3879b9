// The wiping program as a user drives it: it starts, the browser lists a card's folder, and the
// Delete commands of the main window wipe exactly the files selected there, through the
// confirmation, the progress window and the summary, with the Output panel telling each file.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

#include "StartedWiper.h"
#include "platform/base/ProgramPaths.h"
#include "platform/testing/FakeRegistry.h"
#include "support/ModalPrompts.h"
#include "support/ScopedEnvironment.h"
#include "wiper/app/CDorvaneApp.h"
#include "wiper/app/LanguageChoice.h"
#include "wiper/app/browser/BrowserCommands.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/frame/COutputPanel.h"
#include "wiper/app/wipe/CDeleteTypeDlg.h"
#include "wiper/app/wipe/CMethodConfirmDlg.h"
#include "wiper/app/wipe/CSpaceReportDlg.h"
#include "wiper/app/wipe/WipeHostWindows.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// The longest time any wait in this file may take, so a wipe that never ends fails the test
// instead of blocking the run.
constexpr int kProgramWaitMs = 60000;

// Answers the dialogs of a wipe as the user would: the confirmation with OK (or Cancel), the
// summary with Close, the method dialog with Cancel.
class User {
public:
    // The timer also fires inside the event loops of modal dialogs, so the answers come while
    // OnCommand is still blocked in them; confirm picks OK or Cancel at the confirmation.
    explicit User(bool confirm) : confirm_(confirm) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(10);
    }
    // Each count goes up on every tick that finds a dialog of that kind shown; the tests compare
    // them with the dialogs the flow should raise.
    int confirmations = 0;
    int summaries = 0;
    int methodDialogs = 0;

private:
    void answer() {
        // Only the topmost modal widget is answered; any other kind of modal widget is left alone.
        QWidget* shown = QApplication::activeModalWidget();
        if (shown == nullptr || !shown->isVisible())
            return;
        const auto click = [shown](int id) {
            // Buttons of a template dialog carry their resource id as their object name; clicking
            // a missing button does nothing.
            if (auto* button = shown->findChild<QPushButton*>(QString::number(id)))
                button->click();
        };
        if (dynamic_cast<CMethodConfirmDlg*>(shown) != nullptr) {
            ++confirmations;
            click(confirm_ ? res::IDOK : res::IDCANCEL);
        } else if (auto* summary = dynamic_cast<CSpaceReportDlg*>(shown)) {
            ++summaries;
            summary->accept();
        } else if (auto* method = dynamic_cast<CDeleteTypeDlg*>(shown)) {
            ++methodDialogs;
            method->reject();
        }
    }
    bool confirm_;
    QTimer timer_;
};

// Each test gets a card folder with three 200000-byte files and a started program. Message boxes
// are recorded and answered Ok, not shown.
class ProgramWipe : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(card_.isValid());
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "KEEP.JPG"})
            ASSERT_TRUE(write(card_.filePath(name), QByteArray(200000, 'P')));
        wiper_.Start();
        // A failed start stops here, before the frame is used; TearDown still calls Stop.
        if (HasFatalFailure())
            return;
        frame_ = wiper_.frame;
        view_ = frame_->MDIGetActive()->GetActiveView();
        // As the folder tree does when the user picks a folder.
        frame_->MDIGetActive()->GetActiveDocument()->SetPath(card_.path());
    }
    void TearDown() override { wiper_.Stop(); }

    static bool write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // Selects whole rows by name; a name with no row in the view is ignored.
    void select(const QStringList& names) {
        QItemSelectionModel* selection = view_->ListControl()->selectionModel();
        selection->clearSelection();
        for (int row = 0; row < view_->RowCount(); ++row)
            if (names.contains(view_->Item(row).name))
                selection->select(view_->ListControl()->model()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList outputLines() const {
        QStringList lines;
        // Reads the panel's first item view; with no view it yields an empty list.
        const auto* list = frame_->GetOutputPanel()->findChild<QAbstractItemView*>();
        for (int row = 0; list && row < list->model()->rowCount(); ++row)
            lines << list->model()->index(row, 0).data().toString();
        return lines;
    }
    bool enabled(int id) {
        // Enabled states are refreshed on idle, so the update is forced before one is read; an id
        // with no action counts as disabled.
        frame_->OnIdleUpdate();
        const QList<QAction*> actions = frame_->CommandActions(id);
        return !actions.isEmpty() && actions.front()->isEnabled();
    }

    QTemporaryDir card_;
    // A second, empty folder, handed to BrowserCommands in the pointer test.
    QTemporaryDir probe_;
    StartedWiper wiper_;
    QStringList boxes_;
    // Also catches the box that Delete with nothing selected shows; the first test expects no box
    // at all.
    testsupport::ScopedModalPrompts prompts_{[this](const platform::PromptRequest& request) {
        boxes_ << request.text;
        return platform::PromptResult::Ok;
    }};
    CMainFrame* frame_ = nullptr;
    CDorvaneView* view_ = nullptr;
};

TEST_F(ProgramWipe, DeleteWipesExactlyTheSelectedFilesAndTellsEach) {
    ASSERT_EQ(view_->RowCount(), 3);
    select({"IMG_0001.JPG", "IMG_0002.JPG"});
    ASSERT_TRUE(enabled(res::ID_DELETE));
    // The window as the user sees it now, saved to the build folder for a look by eye.
    frame_->resize(1000, 700);
    EXPECT_TRUE(frame_->grab().save(QStringLiteral(TEMBRIX_BINARY_DIR "/wiper-program.png")));
    User user(true);
    // Runs the whole flow: User confirms, the engine wipes, and the summary is closed.
    frame_->OnCommand(res::ID_DELETE);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return user.summaries == 1 && !WipeSlot::Busy(); }, kProgramWaitMs));
    EXPECT_EQ(user.confirmations, 1);
    EXPECT_FALSE(QFile::exists(card_.filePath("IMG_0001.JPG")));
    EXPECT_FALSE(QFile::exists(card_.filePath("IMG_0002.JPG")));
    EXPECT_TRUE(QFile::exists(card_.filePath("KEEP.JPG")));
    // The selection is emptied once the engine has its own copy.
    EXPECT_TRUE(view_->m_arrSelection.isEmpty()) << "the engine took its own copy";
    EXPECT_TRUE(QTest::qWaitFor([&] { return view_->RowCount() == 1; }, kProgramWaitMs))
        << "the browser is listed again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return outputLines().size() >= 4; }, kProgramWaitMs));
    const QStringList lines = outputLines();
    // The first two rows are the panel's path header, so the wiped files follow from row 2 in the
    // order they were selected.
    EXPECT_TRUE(lines[2].startsWith("Deleted file '" + card_.filePath("IMG_0001.JPG") + "'"))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("Deleted file '" + card_.filePath("IMG_0002.JPG") + "'"));
    EXPECT_TRUE(enabled(res::ID_DELETE));
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join('|').toStdString();
}

TEST_F(ProgramWipe, NothingSelectedOrACancelledChoiceWipesNothing) {
    User user(false);
    // Nothing is selected yet, so only the box appears and User counts no dialog.
    frame_->OnCommand(res::ID_DELETE);
    EXPECT_EQ(boxes_, QStringList{"Nothing is selected. \nPlease Select one or more files and "
                                  "folders to delete from the right window"});
    select({"KEEP.JPG"});
    // The method dialog is rejected, and nothing is wiped.
    frame_->OnCommand(res::ID_CUSTOM_DELETE);
    EXPECT_EQ(user.methodDialogs, 1);
    frame_->OnCommand(res::ID_DELETE);
    EXPECT_EQ(user.confirmations, 1) << "refused at the confirmation";
    EXPECT_TRUE(QFile::exists(card_.filePath("KEEP.JPG")));
    EXPECT_FALSE(WipeSlot::Busy());
    EXPECT_EQ(user.summaries, 0);
}

// Between Delete and the confirmation the program looks at the selection and its volume (a
// FAT volume is checked whole, which takes seconds on a large card): the busy pointer shows it.
// The confirmation comes with the normal pointer, and nothing stays busy afterwards.
TEST_F(ProgramWipe, DeleteShowsTheBusyPointerUntilItAsks) {
    // The shape of the topmost override cursor, or nullopt when no override is set.
    const auto pointer = []() -> std::optional<Qt::CursorShape> {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        return cursor != nullptr ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt;
    };
    std::optional<Qt::CursorShape> whileLooking, atConfirmation;
    CDorvaneApp& app = *wiper_.app;
    // The engine factory builds an engine whose prepareForDelete step records the pointer and
    // returns true. A later factory call gives a fresh engine with the same step.
    BrowserCommands::Services services{*app.GetProfile(),
                                       app,
                                       *app.GetEngine(),
                                       [&] {
                                           auto engine = std::make_unique<CWipeEngine>(
                                               *app.GetProfile(), app);
                                           engine->SetHost(WipeHostWindows::ForFrame(frame_));
                                           FileWipeSteps steps;
                                           steps.prepareForDelete = [&](const QString&) {
                                               whileLooking = pointer();
                                               return true;
                                           };
                                           engine->SetFileWipeSteps(steps);
                                           return engine;
                                       },
                                       probe_.path(),
                                       QString(),
                                       {},
                                       {},
                                       {},
                                       {}};
    BrowserCommands commands(*view_, std::move(services));
    select({"KEEP.JPG"});
    QTimer answer;
    // Records the pointer once the confirmation is up, then rejects it, so no file is wiped.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* confirm = dynamic_cast<CMethodConfirmDlg*>(QApplication::activeModalWidget())) {
            atConfirmation = pointer();
            confirm->reject();
        }
    });
    answer.start(10);
    // Returns only after the rejection, so the three pointer checks below see the finished
    // command.
    commands.OnDelete();
    EXPECT_EQ(whileLooking, Qt::WaitCursor);
    EXPECT_EQ(atConfirmation, Qt::ArrowCursor);
    EXPECT_EQ(pointer(), std::nullopt);
    EXPECT_TRUE(QFile::exists(card_.filePath("KEEP.JPG")));
}

}  // namespace
