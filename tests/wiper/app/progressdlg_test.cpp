/*
 * Drives CProgressDlg, created modeless from its dialog resource, with its controls looked up by
 * an object name equal to the control id. FakeEngine gives the dialog a start time and two cancel
 * gates, and counts the cancel calls it receives. WipeWorker runs a real WritePass over a
 * MemoryWipeFile on a QThread. It reports through PacedProgress, which holds the worker after its
 * fourth block until the test releases it. Every dialog gets a clock lambda tied to kStart, so the
 * elapsed-time texts can be checked exactly.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "support/ModalPrompts.h"
#include "wiper/app/wipe/CProgressDlg.h"
#include "wiper/engine/CancelGate.h"
#include "wiper/engine/WipeTestSupport.h"
#include "wiper/engine/passes/WritePass.h"
#include "wiper/resources/ResourceSetModule.h"

namespace {

using platform::PromptButtons;
using platform::PromptRequest;
using platform::PromptResult;

// The start time FakeEngine reports; dialog clocks are set as offsets from it, so the offset in
// seconds is the elapsed time shown.
constexpr std::uint64_t kStart = kTestSecond;
constexpr int kProgressWaitMs = 60000;  // a hang fails instead of blocking the run

// Keeps one gate for file wipes and one for free-space wipes, so a cancel test can check that the
// dialog's mode picked the right one and the matching cancel call.
class FakeEngine : public WipeEngineLink {
public:
    std::uint64_t GetStartTime() const override { return kStart; }
    CancelGate* GetWorkerGate() override { return &fileGate; }
    CancelGate* GetFreeSpaceWorkerGate() override { return &freeSpaceGate; }
    void CancelDelete() override { ++cancelDeletes; }
    void CancelWipeFreeSpace() override { ++cancelFreeSpaceWipes; }

    CancelGate fileGate, freeSpaceGate;
    int cancelDeletes = 0, cancelFreeSpaceWipes = 0;
};

// Yields nullptr when no child has that id as its name or the child is not a T.
template <typename T>
T* controlOf(const CProgressDlg& dialog, int id) {
    return dialog.findChild<T*>(QString::number(id));
}

// The clock stays at now for the dialog's whole life. A failed CreateModeless is only an EXPECT,
// so the caller still gets the dialog back.
std::unique_ptr<CProgressDlg> createdDialog(bool driveLayout, std::uint64_t now = kStart) {
    auto dialog = std::make_unique<CProgressDlg>(nullptr, driveLayout, [now] { return now; });
    dialog->SetTitle(QStringLiteral("Zero Write"));
    EXPECT_TRUE(dialog->CreateModeless());
    return dialog;
}

// Hands a worker's reports to the dialog; after the fourth block the worker waits in its
// report until the test lets it go on, so that Cancel always meets a running wipe.
class PacedProgress : public WipeProgress {
public:
    // Forwards every call unchanged; only AddProgress adds pacing.
    explicit PacedProgress(WipeProgress& dialog) : dialog_(dialog) {}
    void SetStatusTexts(const QString& passLine, const QString& statusText) override {
        dialog_.SetStatusTexts(passLine, statusText);
    }
    // Only the fourth report blocks, and it blocks on the worker thread, so the GUI thread stays
    // free to show the question that the release comes from.
    void AddProgress(std::uint64_t bytes) override {
        dialog_.AddProgress(bytes);
        if (++blocks_ == 4) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return goOn_; });
        }
    }
    void UpdateElapsedTime() override { dialog_.UpdateElapsedTime(); }
    // goOn_ stays set, so a release before the fourth report means the worker never waits;
    // notify_all wakes a worker already waiting.
    void GoOn() {
        const std::lock_guard lock(mutex_);
        goOn_ = true;
        changed_.notify_all();
    }

private:
    WipeProgress& dialog_;
    int blocks_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool goOn_ = false;
};

// Runs a one-pass wipe of an in-memory file on a worker thread, reporting to the dialog and
// passing the given gate before every block.
class WipeWorker {
public:
    WipeWorker(CProgressDlg& dialog, CancelGate& gate, std::uint64_t size)
        : file(0), progress(dialog) {
        // The gate is captured by reference and must outlive the thread; result is written only
        // here and read after finish().
        thread_.reset(QThread::create([this, &gate, size] {
            PassLease lease;
            const PassContext context{&progress, &gate, false, [] { return kStart; }};
            const std::uint8_t zero = 0;
            result = WritePass(lease, {&zero, 1}, 1, file, size, context);
        }));
        thread_->start();
    }
    // Releases the worker first, or a worker still held in its fourth report would keep finish()
    // waiting until the time limit.
    ~WipeWorker() {
        progress.GoOn();
        finish();
    }
    WipeWorker(const WipeWorker&) = delete;
    WipeWorker& operator=(const WipeWorker&) = delete;

    // The GUI thread keeps serving the worker's calls until it has ended.
    bool finish() {
        // qWaitFor keeps handling events while it waits, so reports the worker posted to the
        // dialog are served and cannot block it; wait() then joins the thread.
        const bool ended =
            QTest::qWaitFor([this] { return thread_->isFinished(); }, kProgressWaitMs);
        thread_->wait();
        return ended;
    }

    MemoryWipeFile file;
    PacedProgress progress;
    PassResult result;

private:
    std::unique_ptr<QThread> thread_;
};

TEST(ProgressDlg, TemplateControlsByIdAndThePassLineOfTheDriveLayout) {
    for (const bool driveLayout : {false, true}) {
        SCOPED_TRACE(driveLayout);
        const auto dialog = createdDialog(driveLayout);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isModal());
        EXPECT_EQ(dialog->windowTitle(), "Zero Write");
        // The ids of the Cancel button, bar, pass line, status, count and elapsed-time controls,
        // plus one more control of the template.
        for (int id : {2, 1003, 1004, 1006, 1031, 1039, 149})
            EXPECT_NE(controlOf<QWidget>(*dialog, id), nullptr) << id;
        EXPECT_EQ(controlOf<QPushButton>(*dialog, 2)->text(), "Cancel");
        EXPECT_EQ(controlOf<QLabel>(*dialog, 1039)->text(), "") << "no wipe, no time";

        // Names from the medium are shown as they stand.
        const QString status = QStringLiteral("File <b>E:\\{x}\\caf\u00e9.jpg</b>:\nWriting Zeros");
        dialog->SetStatusTexts(QStringLiteral("Pass 2/3"), status);
        const auto* statusLabel = controlOf<QLabel>(*dialog, 1006);
        EXPECT_EQ(statusLabel->text(), status);
        // Plain text keeps names like the one above, which contain markup-like tags and braces,
        // from being read as rich text.
        EXPECT_EQ(statusLabel->textFormat(), Qt::PlainText);
        const auto* passLine = controlOf<QLabel>(*dialog, 1004);
        EXPECT_EQ(passLine->text(), "Pass 2/3");
        // The drive layout hides the pass line.
        EXPECT_EQ(passLine->isVisible(), !driveLayout);
        dialog->SetCountText(QStringLiteral("File Deleted : 1/2"));
        EXPECT_EQ(controlOf<QLabel>(*dialog, 1031)->text(), "File Deleted : 1/2");
        // The first texts of a free-space wipe: a pass line and no status. Where the pass line
        // is hidden, the status line says it.
        dialog->SetStatusTexts(QStringLiteral("Writing zeros on \nDrive /media/card"), QString());
        // In the file layout the status stays empty; the drive layout moves the pass text into the
        // status line because its own pass line is hidden.
        EXPECT_EQ(statusLabel->text(),
                  driveLayout ? QStringLiteral("Writing zeros on \nDrive /media/card") : QString());
    }
}

TEST(ProgressDlg, ShowsTheElapsedTimeOfAWipeFromItsFirstMoment) {
    FakeEngine engine;
    for (const bool driveLayout : {false, true}) {
        // The engine is set before CreateModeless and the clock already reads five seconds past
        // the start, yet the first text shows zero.
        CProgressDlg dialog(nullptr, driveLayout, [] { return kStart + 5; });
        dialog.SetEngine(&engine);
        ASSERT_TRUE(dialog.CreateModeless());
        EXPECT_EQ(controlOf<QLabel>(dialog, 1039)->text(), "0 hrs 0 mins 0 secs") << driveLayout;
    }
}

TEST(ProgressDlg, NotCreatedFromResourcesWithoutItsTemplateOrBar) {
    skarvel::ResourceSet withoutBar;
    // A copy of dialog 136 without control 1003, the bar; the loop also tries a set with no
    // dialogs at all.
    withoutBar.dialogs[136] = *skarvel::resourceHandle().findDialog(136);
    auto& controls = withoutBar.dialogs[136].controls;
    std::erase_if(controls, [](const skarvel::DialogControl& c) { return c.id == 1003; });
    for (const skarvel::ResourceSet& resources : {skarvel::ResourceSet{}, withoutBar}) {
        const skarvel::ResourceSetModule language(resources);
        const skarvel::ScopedResourceHandle scope(language);
        CProgressDlg dialog(nullptr, false);
        EXPECT_FALSE(dialog.CreateModeless());
        EXPECT_FALSE(dialog.isVisible());
        // A failed creation leaves no half-built controls behind.
        EXPECT_TRUE(dialog.findChildren<QWidget*>().isEmpty());
    }
}

TEST(ProgressDlg, BarAndElapsedTimeFollowTheWorkersCalls) {
    // 90061 seconds past the start is 25 × 3600 + 61, which is shown as 25 hrs 1 mins 1 secs.
    const auto dialog = createdDialog(false, kStart + 90061);
    FakeEngine engine;
    auto* bar = controlOf<QProgressBar>(*dialog, 1003);
    auto* elapsed = controlOf<QLabel>(*dialog, 1039);

    // Without an engine no time is shown.
    dialog->AddProgress(1000);
    EXPECT_EQ(elapsed->text(), "");

    dialog->SetEngine(&engine);
    dialog->ResetPosition();
    // 31457280 bytes; the bar maximum of 30720 checked below means one step per 1024 bytes.
    dialog->SetByteRange(3 * (10u << 20));
    std::unique_ptr<QThread> worker(QThread::create([&] {
        // The carry of the call above goes on: 1000 + 4 x 1000 + 65536 bytes.
        for (int i = 0; i < 4; ++i)
            dialog->AddProgress(1000);
        dialog->AddProgress(65536);
    }));
    // The reports come from another thread, as they do from the engine's worker.
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->isFinished(); }, kProgressWaitMs));
    worker->wait();
    // The worker never waited for the window: its reports show with the next turn of events.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 68; }, kProgressWaitMs))
        << bar->value();
    EXPECT_EQ(bar->maximum(), 30720);
    EXPECT_EQ(elapsed->text(), "25 hrs 1 mins 1 secs");

    // Beyond the range: a full bar; a step range beyond 16 bits is kept whole.
    dialog->SetPosition(99999);
    EXPECT_EQ(bar->value(), 30720);
    // 70000 is past the 16-bit limit of 65535, and both the maximum and the position keep their
    // full value.
    dialog->SetStepRange(70000);
    dialog->SetPosition(65536);
    EXPECT_EQ(bar->maximum(), 70000);
    EXPECT_EQ(bar->value(), 65536);
}

// Parts of a wipe that report no bytes (the clean-up after the fill) still show their time: it
// goes on by itself while the window is shown.
TEST(ProgressDlg, ElapsedTimeGoesOnWithoutReports) {
    // Atomic because the test thread changes the value while the dialog reads it through the
    // clock.
    std::atomic<std::uint64_t> now = kStart;
    CProgressDlg dialog(nullptr, true, [&now] { return now.load(); });
    FakeEngine engine;
    dialog.SetEngine(&engine);
    ASSERT_TRUE(dialog.CreateModeless());
    auto* elapsed = controlOf<QLabel>(dialog, 1039);
    EXPECT_EQ(elapsed->text(), "0 hrs 0 mins 0 secs");
    now = kStart + 61;
    // No report follows the change of clock, so only the dialog's own timer can move the label to
    // 61 seconds.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return elapsed->text() == "0 hrs 1 mins 1 secs"; }, kProgressWaitMs))
        << elapsed->text().toStdString();
    EXPECT_TRUE(elapsed->isVisible());
}

// The three ways a user can ask to cancel: the button, the Escape key or closing the window.
enum class Trigger { Button, Escape, Close };

struct CancelCase {
    const char* name;
    // One of CProgressDlg's mode constants; it picks the layout and the gate.
    int mode;
    Trigger trigger;
    PromptResult answer;
};

class ProgressDlgCancel : public testing::TestWithParam<CancelCase> {};

void pressCancel(CProgressDlg& dialog, Trigger trigger) {
    switch (trigger) {
        case Trigger::Button:
            QTest::mouseClick(controlOf<QPushButton>(dialog, 2), Qt::LeftButton);
            break;
        case Trigger::Escape:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case Trigger::Close:
            dialog.close();
            break;
    }
}

TEST_P(ProgressDlgCancel, HoldsTheWorkerAsksThenReleasesOrStopsIt) {
    const CancelCase& c = GetParam();
    // Eight runs of the pass writer: the worker waits after the fourth.
    constexpr std::uint64_t kSize = 8 * kPassRunSize;
    const bool freeSpace = c.mode == CProgressDlg::FreeSpaceWipe;
    // A free-space wipe uses the drive layout.
    const auto dialog = createdDialog(freeSpace);
    FakeEngine engine;
    dialog->SetEngine(&engine);
    dialog->SetMode(c.mode);
    dialog->SetByteRange(kSize);
    CancelGate& gate = freeSpace ? engine.freeSpaceGate : engine.fileGate;
    auto* bar = controlOf<QProgressBar>(*dialog, 1003);
    auto* cancel = controlOf<QPushButton>(*dialog, 2);

    const auto worker = std::make_unique<WipeWorker>(*dialog, gate, kSize);
    std::size_t writesWhenHeld = 0;
    int questions = 0;
    // Releases the worker only once the question is open, then checks that it is stopped at its
    // gate and writes nothing for 20 ms.
    testsupport::ScopedModalPrompts prompts([&](const PromptRequest& request) {
        ++questions;
        EXPECT_EQ(request.text, "Sure to Cancel this operation?");
        EXPECT_EQ(request.buttons, PromptButtons::YesNo);
        worker->progress.GoOn();
        // The worker stops at its next checkpoint while the question is open; the GUI thread
        // goes on serving the calls it made before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return gate.HoldsWorker(); }, kProgressWaitMs));
        writesWhenHeld = worker->file.writes.size();
        QTest::qWait(20);
        EXPECT_EQ(worker->file.writes.size(), writesWhenHeld);
        return c.answer;
    });
    // Waits until the bar shows progress, so Cancel is pressed during a wipe that is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() >= 128; }, kProgressWaitMs));
    pressCancel(*dialog, c.trigger);
    EXPECT_EQ(questions, 1);
    // Answering No lets the pass run to its end, and finish() waits for it.
    ASSERT_TRUE(worker->finish());

    if (c.answer == PromptResult::Yes) {
        EXPECT_EQ(worker->result.status, PassStatus::Stopped);
        // No write happened after the hold and nothing was flushed; the matching cancel call was
        // made exactly once.
        EXPECT_EQ(worker->file.writes.size(), writesWhenHeld);
        EXPECT_EQ(worker->file.flushCount, 0);
        EXPECT_TRUE(gate.IsStopped());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(engine.cancelDeletes, freeSpace ? 0 : 1);
        EXPECT_EQ(engine.cancelFreeSpaceWipes, freeSpace ? 1 : 0);
    } else {
        EXPECT_TRUE(worker->result.done());
        // After a No every byte was written and the bar reaches its maximum.
        EXPECT_EQ(worker->file.data.size(), kSize);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }, kProgressWaitMs));
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_EQ(engine.cancelDeletes + engine.cancelFreeSpaceWipes, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressDlgCancel,
    testing::Values(
        CancelCase{"FileNoByButton", CProgressDlg::FileWipe, Trigger::Button, PromptResult::No},
        CancelCase{"FileYesByButton", CProgressDlg::FileWipe, Trigger::Button, PromptResult::Yes},
        CancelCase{"FileYesByClose", CProgressDlg::FileWipe, Trigger::Close, PromptResult::Yes},
        CancelCase{"FreeSpaceNoByEscape", CProgressDlg::FreeSpaceWipe, Trigger::Escape,
                   PromptResult::No},
        CancelCase{"FreeSpaceYesByEscape", CProgressDlg::FreeSpaceWipe, Trigger::Escape,
                   PromptResult::Yes}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ProgressDlg, CancelWithoutEngineOnlyClosesAndGreyedCancelAsksNothing) {
    for (const PromptResult answer : {PromptResult::No, PromptResult::Yes}) {
        const auto dialog = createdDialog(false);
        testsupport::ScopedModalPrompts prompts([&](const PromptRequest&) { return answer; });
        pressCancel(*dialog, Trigger::Button);
        // Without an engine, Yes only hides the dialog and No keeps it shown; no engine call is
        // possible.
        EXPECT_EQ(dialog->isVisible(), answer != PromptResult::Yes);
    }

    const auto dialog = createdDialog(false);
    FakeEngine engine;
    dialog->SetEngine(&engine);
    // With Cancel disabled, neither Escape nor closing the window asks the question or cancels
    // anything.
    dialog->EnableControl(2, false);
    int questions = 0;
    testsupport::ScopedModalPrompts prompts([&](const PromptRequest&) {
        ++questions;
        return PromptResult::Yes;
    });
    pressCancel(*dialog, Trigger::Escape);
    pressCancel(*dialog, Trigger::Close);
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(engine.cancelDeletes, 0);
    // Enter presses no button: it must not reach Cancel either.
    dialog->EnableControl(2, true);
    // Enter is checked with Cancel enabled again, so only the key itself, not a disabled button,
    // keeps it from cancelling.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(questions, 0);
}

}  // namespace
