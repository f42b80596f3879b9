// The progress window and the read-error question as real widgets (offscreen).

#include "platform/base/Clock.h"
#include "recovery/app/FindAnimation.h"
#include "recovery/app/retrydlg.h"
#include "recovery/app/statusdlg.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <utility>

namespace {

// Where the tests leave their pictures of the dialogs.
QString screenshotPath(const char* file) {
    QDir dir(QStringLiteral(TEMBRIX_BINARY_DIR "/screenshots"));
    dir.mkpath(".");
    return dir.filePath(file);
}

const char kReadErrorText[] =
    "Cannot read media (device: Removable drive E: LBA: 20480, blocks: 96)\n\nThis can indicate "
    "a severe problem with the media or damaged card. Press retry, if the error occurs "
    "repeatedly check the following:\n\nThe media is seated properly.\nThe drivers are installed "
    "properly and are the latest versions.\nThe cables are securely in place.\n\nAbort, Retry or "
    "Ignore?";

class ProgressForm : public ::testing::Test {
protected:
    std::uint64_t now = 100000;
    ScopedTickSource clock{[this] { return now; }};
};

}  // namespace

TEST_F(ProgressForm, ShowsTheOperationBlocksTheProgramAndCancelOnlySetsTheFlag) {
    LogCapture log;
    QWidget mainWindow;
    mainWindow.show();
    auto form = std::make_unique<TStatusDialogForm>();
    form->setMainWindow(&mainWindow);
    ASSERT_EQ(StatusDialog->view(), form.get());
    EXPECT_EQ(log.take().value(0), "TStatudDialog.create");

    StatusDialog->SetStatus("Scanning...", "Please wait while scanning media for lost files...", "",
                            "", "", true, true, true);
    StatusDialog->ProgressMax = 1000;
    StatusDialog->ProgressStep = 1;
    StatusDialog->RefreshInterval = 500;
    StatusDialog->CancelBtnClick();  // left over from an earlier operation
    StatusDialog->Show();

    ASSERT_TRUE(form->isVisible());
    EXPECT_FALSE(StatusDialog->Cancelled);
    EXPECT_EQ(form->windowTitle(), "Scanning...");
    EXPECT_EQ(form->findChild<QLabel*>("Label1")->text(),
              "Please wait while scanning media for lost files...");
    EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(QApplication::activeModalWidget(), form.get());
    EXPECT_FALSE(mainWindow.isEnabled());
    EXPECT_TRUE(form->isEnabled());

    // A loop at work: the bar and the animation move when the window says so.
    auto* animation = form->findChild<TFindAnimation*>("Animate1");
    ASSERT_NE(animation, nullptr);
    for (int i = 0; i < 250; ++i) {
        now += 10;
        if (StatusDialog->Poll())
            QCoreApplication::processEvents();
        StatusDialog->Step();
    }
    now += 3000;
    StatusDialog->Poll();
    EXPECT_EQ(form->findChild<QProgressBar*>("ProgressBar1")->value(), 25);
    EXPECT_NE(animation->frame(), 1);
    EXPECT_EQ(form->findChild<QLabel*>("Label5")->text(), "Time left: 15 second(s)");
    StatusDialog->UpdateStatus("", "", "File: Raw00001.JPG", "", "");
    EXPECT_EQ(form->findChild<QLabel*>("Label2")->text(), "File: Raw00001.JPG");
    form->grab().save(screenshotPath("progress.png"));

    // Cancel, Escape and the close box only raise the flag; the window stays until hidden.
    QTest::mouseClick(form->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
    EXPECT_TRUE(StatusDialog->Cancelled);
    StatusDialog->Cancelled = false;
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_TRUE(StatusDialog->Cancelled);
    StatusDialog->Cancelled = false;
    form->close();
    EXPECT_TRUE(StatusDialog->Cancelled);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(mainWindow.isEnabled());

    // Losing the activation does not give the main window back; hiding does.
    StatusDialog->FormDeactivate();
    EXPECT_FALSE(mainWindow.isEnabled());
    StatusDialog->Hide();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(mainWindow.isEnabled());
    EXPECT_TRUE(StatusDialog->Cancelled);

    form.reset();
    EXPECT_EQ(StatusDialog->view(), nullptr);
}

TEST_F(ProgressForm, ReadErrorQuestionAnswersByButtonEscapeAndCloseBox) {
    TRetryAbortIgnoreDlg dialog;
    struct Case {
        const char* how;  // a button's objectName, "escape" or "close"
        const char* caption;
        TRetryChoice choice;
    };
    const Case cases[] = {
        {"RetryBtn", "&Retry", TRetryChoice::Retry},
        {"IgnoreBtn", "&Ignore", TRetryChoice::Ignore},
        {"AbortBtn", "&Abort", TRetryChoice::Abort},
        {"IgnoreAllBtn", "Ignore a&ll", TRetryChoice::IgnoreAll},
        {"RetryAllBtn", "Retr&y all", TRetryChoice::RetryAll},
        {"escape", nullptr, TRetryChoice::Abort},
        {"close", nullptr, TRetryChoice::Retry},
    };
    bool first = true;
    for (const Case& c : cases) {
        QString shownText;
        QString shownCaption;
        bool wasModal = false;
        QTimer::singleShot(0, &dialog, [&] {
            shownText = dialog.findChild<QLabel*>("Label1")->text();
            shownCaption = dialog.windowTitle();
            wasModal = QApplication::activeModalWidget() == &dialog;
            if (first) {
                dialog.grab().save(screenshotPath("readerror.png"));
                first = false;
            }
            const QString how = QString::fromLatin1(c.how);
            if (how == "escape") {
                QTest::keyClick(&dialog, Qt::Key_Escape);
            } else if (how == "close") {
                dialog.close();
            } else {
                auto* button = dialog.findChild<QPushButton*>(how);
                ASSERT_NE(button, nullptr);
                EXPECT_EQ(button->text(), QString::fromLatin1(c.caption));
                button->click();
            }
        });
        // The engine asks through its seam, which the form answers.
        const TRetryChoice choice = AskRetryQuestion(kReadErrorText, "Read error");
        EXPECT_EQ(choice, c.choice) << c.how;
        EXPECT_TRUE(wasModal) << c.how;
        EXPECT_EQ(shownText, QString::fromUtf8(kReadErrorText));
        EXPECT_EQ(shownCaption, "Read error");
    }
}

TEST_F(ProgressForm, ReadErrorQuestionLeavesATestsHandlerInPlace) {
    const auto ignoreAll = [](const std::string&, const std::string&) {
        return TRetryChoice::IgnoreAll;
    };
    {  // installed before the form
        ScopedRetryQuestionHandler handler(ignoreAll);
        TRetryAbortIgnoreDlg dialog;
        EXPECT_EQ(AskRetryQuestion("x", "y"), TRetryChoice::IgnoreAll);
    }
    {  // installed after the form, which goes first
        auto dialog = std::make_unique<TRetryAbortIgnoreDlg>();
        ScopedRetryQuestionHandler handler(ignoreAll);
        dialog.reset();
        EXPECT_EQ(AskRetryQuestion("x", "y"), TRetryChoice::IgnoreAll);
    }
    // The later handler gave back the gone form's answer, which now aborts instead of using it.
    EXPECT_EQ(AskRetryQuestion("x", "y"), TRetryChoice::Abort);
    setRetryQuestionHandler(nullptr);
}

namespace {

// The form, noting while it handles its own show, hide and activation events.
class WatchedStatusForm : public TStatusDialogForm {
public:
    using TStatusDialogForm::TStatusDialogForm;
    bool inWindowEvent = false;

protected:
    void showEvent(QShowEvent* event) override {
        watched([&] { TStatusDialogForm::showEvent(event); });
    }
    void hideEvent(QHideEvent* event) override {
        watched([&] { TStatusDialogForm::hideEvent(event); });
    }
    void changeEvent(QEvent* event) override {
        watched([&] { TStatusDialogForm::changeEvent(event); });
    }

private:
    template <class Handle>
    void watched(const Handle& handle) {
        const bool was = std::exchange(inWindowEvent, true);
        handle();
        inWindowEvent = was;
    }
};

}  // namespace

// Shown and hidden, the window lets the waiting messages run once, but never inside its own
// window event (where the toolkit is still walking the windows): a call waiting in the queue
// runs after the event, before Show and Hide return.
TEST_F(ProgressForm, ShowAndHideRunTheMessagesOutsideTheWindowsOwnEvents) {
    QWidget mainWindow;
    mainWindow.show();
    WatchedStatusForm form;
    form.setMainWindow(&mainWindow);
    for (const bool show : {true, false}) {
        SCOPED_TRACE(show ? "Show" : "Hide");
        bool ran = false;
        bool ranInsideAnEvent = false;
        QTimer::singleShot(0, &form, [&] {
            ran = true;
            ranInsideAnEvent = form.inWindowEvent;
        });
        if (show)
            StatusDialog->Show();
        else
            StatusDialog->Hide();
        EXPECT_EQ(form.isVisible(), show);
        EXPECT_EQ(mainWindow.isEnabled(), !show);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(ranInsideAnEvent);
    }
}
