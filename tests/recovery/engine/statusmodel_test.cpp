#include "recovery/engine/StatusDialogModel.h"

#include "platform/base/Clock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Records what the form would draw; show and hide report the window events as the form does.
struct FakeView : TStatusView {
    explicit FakeView(TStatusDialog& m) : model(m) {}
    void setTitle(const QString& t) override { title = t; }
    void setLine(int line, const QString& text) override { lines.at(line - 1) = text; }
    void setTimeLeftText(const QString& text) override { timeLeft = text; }
    void setProgressVisible(bool v) override { barVisible = v; }
    void setProgressPosition(int percent) override { bar.push_back(percent); }
    void setAnimationVisible(bool v) override { animationVisible = v; }
    void setAnimationFrame(int f) override { frame = f; }
    int animationFrameCount() const override { return frames; }
    void showWindow() override {
        if (!shown) {
            shown = true;
            model.FormShow();
            model.FormActivate();
        }
    }
    void hideWindow() override {
        if (shown) {
            shown = false;
            model.FormHide();
        }
    }
    void setMainWindowEnabled(bool enabled) override { mainEnabled = enabled; }
    void processMessages() override { ++pumps; }

    TStatusDialog& model;
    QString title;
    std::array<QString, 4> lines;
    QString timeLeft;
    bool barVisible = false;
    std::vector<int> bar;
    bool animationVisible = false;
    int frame = 0;
    int frames = 3;
    bool shown = false;
    bool mainEnabled = true;
    int pumps = 0;
};

// A progress window with a form and a hand-driven clock.
class StatusModel : public ::testing::Test {
protected:
    StatusModel() { dialog.setView(&view); }

    // Starts an operation as the loops do.
    void start(std::int64_t max, std::int64_t refresh, bool timeLeft = true) {
        dialog.SetStatus("Scanning...", "line", "", "", "", true, timeLeft, true);
        dialog.ProgressMax = max;
        dialog.ProgressStep = 1;
        dialog.RefreshInterval = refresh;
    }

    std::uint64_t now = 5000;
    ScopedTickSource clock{[this] { return now; }};
    TStatusDialog dialog;
    FakeView view{dialog};
};

}  // namespace

TEST_F(StatusModel, RedrawIsDueOnlyWhenTheIntervalHasPassed) {
    // A step redraws at `first`; the next step comes `later` milliseconds after it. The clock is
    // 64-bit: a start just below 2^32 (where a 32-bit tick count wraps) changes nothing.
    struct Case {
        std::int64_t interval;
        std::uint64_t first;
        std::uint64_t later;
        bool due;
    };
    const Case cases[] = {
        {500, 5000, 500, false},       {500, 5000, 501, true},
        {0, 5000, 0, false},           {0, 5000, 1, true},
        {-1, 5000, 0, true},           {500, 0, 501, true},
        {500, 0xFFFFFF00u, 501, true}, {500, 0xFFFFFF00u, 100, false},
        {INT64_MAX, 5000, 100, false}, {500, UINT64_MAX - 600, 501, true},
    };
    for (const Case& c : cases) {
        start(100, c.interval);
        now = c.first;
        dialog.Step();  // never redrawn yet: due at any tick, 0 included
        ASSERT_TRUE(dialog.Redrawn());
        EXPECT_TRUE(dialog.Poll());  // takes the step's redraw, no drawing of its own
        now = c.first + c.later;
        dialog.Step();
        EXPECT_EQ(dialog.Redrawn(), c.due) << c.interval << " " << c.first << "+" << c.later;
    }
}

TEST_F(StatusModel, PollAndStepShareTheRedraw) {
    enum Op { PollOp, StepOp };
    struct Action {
        Op op;
        std::uint64_t at;
        bool pollResult;   // for Poll
        bool redrawn;      // flag afterwards
        int frame;         // animation frame afterwards
        std::size_t bars;  // bar updates so far (the first one is ProgressInit's 0)
    };
    const Action script[] = {
        {PollOp, 5000, true, false, 2, 1},   // ProgressInit left the flag set
        {PollOp, 5000, true, false, 3, 2},   // never redrawn: draws and stores the tick
        {PollOp, 5100, false, false, 3, 2},  // inside the interval
        {StepOp, 5200, false, false, 3, 2},  // inside the interval: only the position moves
        {StepOp, 5501, false, true, 3, 3},   // due: the step draws
        {PollOp, 5501, true, false, 1, 3},   // the poll takes it over; frame 4 wraps to 1
        {PollOp, 5600, false, false, 1, 3},  //
        {PollOp, 6002, true, false, 2, 4},   // due again: the poll draws
        {StepOp, 6002, false, false, 2, 4},  // just drawn by the poll
    };
    start(100, 500);
    int line = 0;
    for (const Action& a : script) {
        ++line;
        now = a.at;
        if (a.op == PollOp)
            EXPECT_EQ(dialog.Poll(), a.pollResult) << "action " << line;
        else
            dialog.Step();
        EXPECT_EQ(dialog.Redrawn(), a.redrawn) << "action " << line;
        EXPECT_EQ(dialog.AnimationFrame(), a.frame) << "action " << line;
        EXPECT_EQ(view.frame, a.frame) << "action " << line;
        EXPECT_EQ(view.bar.size(), a.bars) << "action " << line;
    }
    EXPECT_EQ(dialog.ProgressPos, 3);
}

TEST_F(StatusModel, BarShowsRoundedPercentAndNeverDividesByZero) {
    struct Case {
        std::int64_t max;
        std::int64_t step;
        std::int64_t steps;
        int percent;  // -1: the bar is never moved after ProgressInit
    };
    const Case cases[] = {
        {0, 1, 5, -1},                       // no maximum: the bar stays
        {1000, 1000, 1, 100},                // one step of the whole maximum
        {3, 1, 2, 67},                       // 66.7 rounds up
        {3, 1, 1, 33},                       // 33.3 rounds down
        {100, 250, 1, 100},                  // past the end stays full
        {INT64_MAX, INT64_MAX / 2, 3, 100},  // 64-bit position saturates, bar stays full
        {1000, -10, 1, 0},                   // below zero stays empty
    };
    for (const Case& c : cases) {
        start(c.max, 0);
        dialog.ProgressStep = c.step;
        view.bar.clear();
        for (std::int64_t i = 0; i < c.steps; ++i) {
            ++now;
            dialog.Step();
        }
        if (c.percent < 0) {
            EXPECT_TRUE(view.bar.empty()) << c.max;
        } else {
            ASSERT_FALSE(view.bar.empty()) << c.max;
            EXPECT_EQ(view.bar.back(), c.percent) << c.max << " " << c.step;
        }
    }
}

TEST_F(StatusModel, TimeLeftAppearsAfterTwoSecondsOfSteps) {
    // The first step sets the time base; the text comes with the first step more than 2000 ms
    // later (2 s elapsed), estimated from the position reached then.
    struct Case {
        std::int64_t max;
        std::int64_t pos;
        const char* text;
    };
    const Case cases[] = {
        {100, 50, "Time left: 2 second(s)"},        // estimate 4 s
        {100, 4, "Time left: 48 second(s)"},        // estimate 50 s
        {31, 1, "Time left: 60 second(s)"},         // estimate 62 s: 60 is still seconds
        {100, 3, "Time left: 1 minute(s)"},         // estimate 67 s: 65 s left
        {100, 1, "Time left: 3 minute(s)"},         // 198 s left
        {100, 200, "Time left: 0 second(s)"},       // estimate below the elapsed time
        {100, 0, "Time left: 71582788 minute(s)"},  // nothing done: enormous, in minutes
        {INT64_MAX, 1, "Time left: 153722867280912928 minute(s)"},  // no overflow
    };
    for (const Case& c : cases) {
        start(c.max, 0);
        now = 10000;
        dialog.StepBy(0);  // time base
        now = 12000;
        dialog.StepBy(0);  // exactly 2000 ms: not yet
        EXPECT_EQ(view.timeLeft, "") << c.max << "/" << c.pos;
        now = 12001;
        dialog.StepBy(c.pos);
        EXPECT_EQ(dialog.ElapsedSeconds(), 2);
        EXPECT_EQ(view.timeLeft, c.text) << c.max << "/" << c.pos;
    }
}

TEST_F(StatusModel, TimeInAQuestionIsNotCountedAndTheFlagSilencesTheEstimate) {
    start(100, 0);
    now = 10000;
    dialog.Step();  // time base
    now = 11500;
    dialog.ProgressStopTime();  // a question opens
    now = 60000;
    dialog.Step();  // after the question: a new time base, nothing counted
    EXPECT_EQ(dialog.ElapsedSeconds(), 0);
    EXPECT_EQ(view.timeLeft, "");
    now = 62600;
    dialog.Step();
    EXPECT_EQ(dialog.ElapsedSeconds(), 3);               // 2.6 s rounds to 3
    EXPECT_EQ(view.timeLeft, "Time left: 2 minute(s)");  // 100/3*3 = 100 s: 97 s left

    start(100, 0, /*timeLeft=*/false);
    EXPECT_EQ(view.timeLeft, "");  // SetStatus with progress clears the line
    for (now = 70000; now < 80000; now += 1000)
        dialog.Step();
    EXPECT_EQ(view.timeLeft, "");
    EXPECT_EQ(dialog.ElapsedSeconds(), 0);
}

TEST_F(StatusModel, CancelIsSetByTheButtonAndClearedByShowing) {
    start(100, 500);
    dialog.Show();
    EXPECT_FALSE(view.mainEnabled);
    dialog.CancelBtnClick();
    EXPECT_TRUE(dialog.Cancelled);
    dialog.FormDeactivate();  // the user switches to another program
    EXPECT_FALSE(view.mainEnabled) << "losing the focus must not give the main window back";
    EXPECT_TRUE(dialog.Cancelled);
    dialog.Hide();
    EXPECT_TRUE(view.mainEnabled);
    EXPECT_TRUE(dialog.Cancelled) << "the loop still sees the flag after hiding";
    dialog.Show();
    EXPECT_FALSE(dialog.Cancelled);
    dialog.Hide();
}

TEST(StatusModelHeadless, TheProgramWideWindowWorksWithoutAForm) {
    ASSERT_NE(StatusDialog, nullptr);
    ASSERT_EQ(StatusDialog->view(), nullptr);
    StatusDialog->SetStatus("Reading...", "a", "b", "", "", true, true, false);
    StatusDialog->ProgressMax = 10;
    StatusDialog->ProgressStep = 1;
    StatusDialog->RefreshInterval = 0;
    {
        TStatusDialog::ShownScope shown(*StatusDialog);
        EXPECT_TRUE(StatusDialog->Visible());
        StatusDialog->CancelBtnClick();
        for (int i = 0; i < 10; ++i) {
            StatusDialog->Poll();
            StatusDialog->Step();
        }
    }
    EXPECT_FALSE(StatusDialog->Visible());
    EXPECT_EQ(StatusDialog->ProgressPos, 10);
    EXPECT_TRUE(StatusDialog->Cancelled);
    EXPECT_EQ(StatusDialog->Title(), "Reading...");
}

TEST_F(StatusModel, EveryOperationWritesItsLogLines) {
    LogCapture log;
    dialog.SetStatus("Scanning...", "Please wait", "", "", "", true, true, true);
    dialog.UpdateStatus("", "", "File: Raw00001.JPG", "", "");
    dialog.UpdateStatus("Reading...", "", "", "", "");
    dialog.Show();
    dialog.FormDeactivate();
    dialog.ProgressStopTime();
    dialog.CancelBtnClick();
    dialog.Poll();
    dialog.Step();
    dialog.Hide();
    const QStringList expected = {
        "TStatusDialog.SetStatus Scanning...", "TStatusDialog.ProgressInit",
        "TStatusDialog.SetCatpionScanning...", "TStatusDialog.SetCatpion done",
        "TStatusDialog.SetStatus done",        "TStatusDialog.UpdateStatus ",
        "TStatusDialog.UpdateStatus done",     "TStatusDialog.UpdateStatus Reading...",
        "TStatusDialog.SetCatpionReading...",  "TStatusDialog.SetCatpion done",
        "TStatusDialog.UpdateStatus done",     "TStatusDialog.FormShow",
        "TStatusDialog.FormShow done",         "TStatusDialog.FormActivate",
        "TStatusDialog.FormActivate done",     "TStatusDialog.FormDeactivate",
        "TStatusDialog.FormDeactivate done",   "TStatusDialog.ProgressStopTime",
        "TStatusDialog.CancelBtnClick",        "TStatusDialog.FormHide",
        "TStatusDialog.FormHide done",
    };
    EXPECT_EQ(log.take(), expected);
    // The lines and the title the form was given.
    EXPECT_EQ(view.title, "Reading...");
    EXPECT_EQ(view.lines[0], "Please wait");
    EXPECT_EQ(view.lines[1], "File: Raw00001.JPG");
    EXPECT_TRUE(view.animationVisible);
    EXPECT_TRUE(view.barVisible);
    dialog.SetStatus("Saving...", "", "", "", "", false, false, false);
    EXPECT_FALSE(view.barVisible);
    EXPECT_FALSE(view.animationVisible);
    EXPECT_EQ(view.lines[0], "");
    EXPECT_EQ(view.lines[1], "");
}
