// A file wipe through the real windows: the confirmation, the progress window and its Cancel,
// the summary, and the frame's callbacks reached on the GUI thread in order; the request engine
// is released on the GUI thread once its worker has ended. A free-space wipe through them: the
// drive progress window whose Cancel reaches the free-space worker, the end message and the
// drive certificate.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstddef>
#include <iterator>
#include <memory>

#include "platform/desktop/IniProfile.h"
#include "support/ModalPrompts.h"
#include "wiper/app/wipe/CMethodConfirmDlg.h"
#include "wiper/app/wipe/CProgressDlg.h"
#include "wiper/app/wipe/CReportDlg.h"
#include "wiper/app/wipe/CSpaceReportDlg.h"
#include "wiper/app/wipe/WipeHostWindows.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace res = skarvel::res;

namespace platform {

// The answers given by the parameterised tests below, by name.
static void PrintTo(PromptResult r, std::ostream* os) {
    // The names are indexed by the answer's numeric value, so the order of this table decides what
    // each printed name means.
    static const char* const kNames[] = {"None",   "Ok",  "Cancel", "Abort", "Retry",
                                         "Ignore", "Yes", "No",     "All"};
    // A value past the nine names prints as "PromptResult" and its number instead of reading
    // beyond the array.
    const auto i = static_cast<std::size_t>(r);
    if (i < std::size(kNames))
        *os << kNames[i];
    else
        *os << "PromptResult " << i;
}

}  // namespace platform
using platform::PromptRequest;
using platform::PromptResult;

namespace {

// This bounds every wait on a worker at 60 seconds, so a stuck wipe fails its ASSERT instead of
// hanging the run.
constexpr int kHostWaitMs = 60000;

// The engine records, in its destructor, the thread it was released on, so the tests can check
// that release happened on the GUI thread. A non-null value is also the only sign the tests poll
// for that the whole request, worker included, is over.
class ReleasedEngine : public CWipeEngine {
public:
    ReleasedEngine(platform::Profile& profile, const SessionMethod& session,
                   std::atomic<QThread*>& releasedOn)
        : CWipeEngine(profile, session), releasedOn_(releasedOn) {}
    // The store is atomic because the destructor may run while the test thread is polling the same
    // value inside qWaitFor.
    ~ReleasedEngine() override { releasedOn_ = QThread::currentThread(); }

private:
    // This refers to the fixture's field, so each test waits for it to become non-null before its
    // fixture is torn down.
    std::atomic<QThread*>& releasedOn_;
};

class WipeHostWindowsTest : public testing::Test {
protected:
    // Each test gets its own temporary folder holding the profile file and a card folder with an
    // empty DCIM subfolder.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        profile_ = std::make_unique<platform::IniProfile>(dir_.filePath("profile.ini"));
        root_ = dir_.filePath("card");
        ASSERT_TRUE(QDir().mkpath(root_ + "/DCIM"));
    }

    // This writes size bytes of 'M' under the card folder. It uses EXPECT rather than ASSERT
    // because ASSERT cannot return from a function that gives back a value.
    QString make(const QString& name, qsizetype size) {
        const QString path = root_ + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(QByteArray(size, 'M')), size);
        return path;
    }

    // Starts a request engine over the host; it belongs to its worker from then on, and the
    // pointer given back is good until the worker ends.
    CWipeEngine* start(const QStringList& paths) {
        // The callbacks are moved into WipeHostWindows. Only the output line checks its thread;
        // all three record what they saw in the fixture.
        WipeFrameCallbacks frame;
        frame.addOutputLine = [this](const QString& line) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            lines_ << line;
        };
        frame.refreshView = [this] { ++refreshes_; };
        frame.enableWipeCommands = [this](bool enable) { commands_.push_back(enable); };
        std::unique_ptr<CWipeEngine> engine =
            std::make_unique<ReleasedEngine>(*profile_, session_, releasedOn_);
        engine->SetHost(std::make_unique<WipeHostWindows>(std::move(frame)));
        // The raw pointer is taken before the call, because the call hands the engine over to its
        // worker.
        CWipeEngine* running = engine.get();
        EXPECT_TRUE(CWipeEngine::StartDeleteRequest(engine, paths, 2));
        return running;
    }

    // This gives back null once the progress window has been hidden, so the same search finds the
    // window after start and confirms it is gone after the run.
    static CProgressDlg* progressWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = dynamic_cast<CProgressDlg*>(widget); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::IniProfile> profile_;
    SessionMethod session_;
    QString root_;
    QStringList lines_;
    int refreshes_ = 0;
    std::vector<bool> commands_;
    // This stays null until the engine's destructor runs.
    std::atomic<QThread*> releasedOn_ = nullptr;
};

// Acts as the user on the modal dialogs of a wipe: OK on the confirmation, the Close button on
// the summary; what it met is counted.
struct HostUser {
    int confirmations = 0;
    int summaries = 0;
    QStringList certificates;  // the certificates' texts
    QTimer timer;

    // The 5 ms timer keeps firing while a dialog's modal event loop runs on the GUI thread, so it
    // can answer dialogs that block the code which opened them. Buttons are found by an object
    // name equal to the decimal resource id.
    HostUser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            QWidget* shown = QApplication::activeModalWidget();
            // This skips ticks with no modal dialog, or with one not yet shown.
            if (shown == nullptr || !shown->isVisible())
                return;
            if (dynamic_cast<CMethodConfirmDlg*>(shown)) {
                ++confirmations;
                shown->findChild<QPushButton*>(QString::number(res::IDOK))->click();
            } else if (dynamic_cast<CSpaceReportDlg*>(shown)) {
                ++summaries;
                shown->findChild<QPushButton*>(QString::number(res::IDOK))->click();
            } else if (auto* certificate = dynamic_cast<CReportDlg*>(shown)) {
                // The certificate's text is copied before reject closes it.
                certificates << certificate->report();
                certificate->reject();
            }
        });
        timer.start(5);
    }
};

// The request names a file and the DCIM folder, so b is reached only through the folder. Two
// output lines, one disable and one enable, and one refresh are expected.
TEST_F(WipeHostWindowsTest, ConfirmedWipeShowsProgressLinesAndSummaryThenReleasesTheEngine) {
    const QString a = make("a.jpg", 300000);
    const QString b = make("DCIM/b.jpg", 5000);
    HostUser user;
    start({a, root_ + "/DCIM"});
    // The progress window is already visible when start returns, before any wait.
    EXPECT_NE(progressWindow(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return releasedOn_.load() != nullptr; }, kHostWaitMs));

    EXPECT_EQ(releasedOn_.load(), qApp->thread());
    EXPECT_EQ(user.confirmations, 1);
    EXPECT_EQ(user.summaries, 1);
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(b));
    // The named folder itself is removed as well, not only the file in it.
    EXPECT_FALSE(QDir(root_ + "/DCIM").exists());
    ASSERT_EQ(lines_.size(), 2);
    EXPECT_TRUE(lines_[0].startsWith("Deleted file '" + a + "'"));
    EXPECT_TRUE(lines_[1].startsWith("Deleted file '" + b + "'"));
    // Wipe commands are turned off once at the start and on once at the end.
    EXPECT_EQ(commands_, std::vector<bool>({false, true}));
    EXPECT_EQ(refreshes_, 1);
    EXPECT_EQ(progressWindow(), nullptr);
    EXPECT_FALSE(WipeSlot::Busy());
}

class CancelThroughTheWindow : public WipeHostWindowsTest,
                               public testing::WithParamInterface<PromptResult> {};

TEST_P(CancelThroughTheWindow, NoGoesOnYesStopsWithoutSummary) {
    const bool yes = GetParam() == PromptResult::Yes;
    // The 8 MiB file (8 << 20 = 8388608 bytes) keeps the worker writing long enough to be held
    // inside it. The small file comes after it in the request.
    const QString big = make("big.mov", 8 << 20);
    const QString small = make("small.jpg", 1000);
    int questions = 0;
    QStringList told;
    // Only the cancel question gets the test's answer. Every other message is recorded and
    // answered Ok.
    testsupport::ScopedModalPrompts prompts([&](const PromptRequest& request) {
        if (request.text != "Sure to Cancel this operation?") {
            told << request.text;
            return PromptResult::Ok;
        }
        ++questions;
        return GetParam();
    });
    HostUser user;
    CWipeEngine* engine = start({big, small});
    CProgressDlg* window = progressWindow();
    ASSERT_NE(window, nullptr);
    // The worker does not wait for the window between blocks: it is held at a block first, so
    // that Cancel meets it while it writes.
    CancelGate* gate = engine->GetWorkerGate();
    ASSERT_NE(gate, nullptr) << "the wipe ended before it could be held";
    // Once the worker is held, Cancel's question is asked while the wipe is still in progress.
    gate->Hold();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->HoldsWorker(); }, kHostWaitMs));
    ASSERT_EQ(user.summaries, 0) << "the wipe ended before Cancel";
    window->findChild<QPushButton*>(QString::number(res::IDCANCEL))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return releasedOn_.load() != nullptr; }, kHostWaitMs));

    EXPECT_EQ(questions, 1);
    // With Yes the run stops, so both files stay and there is no summary and no output line. With
    // No the wipe goes on to the end: both files are deleted, the summary is shown, and two lines
    // are written.
    EXPECT_EQ(QFile::exists(big), yes);
    EXPECT_EQ(QFile::exists(small), yes);
    EXPECT_EQ(user.summaries, yes ? 0 : 1);
    EXPECT_EQ(lines_.size(), yes ? 0 : 2);
    EXPECT_EQ(commands_, std::vector<bool>({false, true}));
    EXPECT_EQ(refreshes_, 1);
    if (yes) {
        // This is 8388608 bytes, the size the file was made with.
        EXPECT_EQ(QFileInfo(big).size(), 8 << 20);  // kept whole in size, under its own name
    }
    // A stop inside the file names it as kept, its content overwritten in part; a stop before
    // it says nothing more.
    EXPECT_LE(told.size(), yes ? 1 : 0) << told.join(" | ").toStdString();
    for (const QString& text : told)
        EXPECT_TRUE(text.startsWith("The wipe was cancelled while " + big)) << text.toStdString();
    EXPECT_FALSE(WipeSlot::Busy());
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelThroughTheWindow,
                         testing::Values(PromptResult::No, PromptResult::Yes),
                         [](const auto& p) { return p.param == PromptResult::Yes ? "Yes" : "No"; });

class FreeSpaceThroughTheWindows : public WipeHostWindowsTest,
                                   public testing::WithParamInterface<bool> {};

TEST_P(FreeSpaceThroughTheWindows, CompleteWipeShowsMessageAndCertificateCancelLeavesNothing) {
    const bool cancel = GetParam();
    QStringList prompts;
    // Every prompt is recorded and answered Yes, so in the cancel case Yes confirms the stop.
    testsupport::ScopedModalPrompts answers([&](const PromptRequest& request) {
        prompts << request.text;
        return PromptResult::Yes;
    });
    HostUser user;
    // This frame sets no output-line callback; only the refresh and command toggles are checked.
    WipeFrameCallbacks frame;
    frame.refreshView = [this] { ++refreshes_; };
    frame.enableWipeCommands = [this](bool enable) { commands_.push_back(enable); };
    std::unique_ptr<CWipeEngine> engine =
        std::make_unique<ReleasedEngine>(*profile_, session_, releasedOn_);
    engine->SetHost(std::make_unique<WipeHostWindows>(std::move(frame)));
    // The counter is shared so every copy of the query lambda counts the same calls. The first
    // query reports 8 * 1048576 + 5 = 8388613 free bytes and every later one reports 0.
    auto asked = std::make_shared<int>(0);
    platform::RemovableVolume card;
    card.source = "/dev/made-up-card";
    card.mountPoint = QFile::encodeName(root_).toStdString();
    // The card folder is the one mounted removable volume the engine sees.
    engine->SetVolumeSource([card] { return platform::RemovableVolumes({card}); });
    engine->SetMediumCheck([](const QString&) { return QString(); });
    engine->SetFreeSpaceQuery([asked](const QString&) {
        return std::optional<std::uint64_t>((*asked)++ == 0 ? 8 * 1048576 + 5 : 0);
    });
    CWipeEngine* running = engine.get();
    ASSERT_TRUE(CWipeEngine::StartWipeFreeSpaceRequest(engine, root_));
    CProgressDlg* window = progressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Wiping Drive " + root_);
    EXPECT_FALSE(window->findChild<QWidget*>("1004")->isVisible());  // no pass line
    if (cancel) {
        CancelGate* gate = running->GetFreeSpaceWorkerGate();
        ASSERT_NE(gate, nullptr) << "the wipe ended before it could be held";
        // A free-space wipe has only the free-space worker's gate; the file worker's gate is null.
        EXPECT_EQ(running->GetWorkerGate(), nullptr);
        gate->Hold();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate->HoldsWorker(); }, kHostWaitMs));
        window->findChild<QPushButton*>(QString::number(res::IDCANCEL))->click();
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return releasedOn_.load() != nullptr; }, kHostWaitMs));

    EXPECT_EQ(releasedOn_.load(), qApp->thread());
    // Whether the wipe completed or was cancelled, no WipeSpace entry is left at the card root.
    EXPECT_FALSE(QFileInfo::exists(root_ + "/WipeSpace"));
    // A complete wipe shows only the end message and no cancel question. A cancelled one shows
    // only the cancel question.
    EXPECT_EQ(prompts, cancel ? QStringList({"Sure to Cancel this operation?"})
                              : QStringList({"Wipe is Complete"}));
    if (cancel) {
        EXPECT_TRUE(user.certificates.isEmpty());
    } else {
        ASSERT_EQ(user.certificates.size(), 1);
        const QString& text = user.certificates[0];
        EXPECT_TRUE(text.startsWith("Free Space Wipe Confirmation Certificate"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("Cleaned Drive               : " + root_ + "\n"))
            << text.toStdString();
        // The free-space certificate has no deleted-size line.
        EXPECT_FALSE(text.contains("Deleted Size"));
    }
    EXPECT_EQ(commands_, std::vector<bool>({false, true}));
    EXPECT_EQ(refreshes_, 1);
    EXPECT_EQ(progressWindow(), nullptr);
    EXPECT_FALSE(WipeSlot::Busy());
}

// The false case is named Complete and the true case Cancel.
INSTANTIATE_TEST_SUITE_P(Ends, FreeSpaceThroughTheWindows, testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Cancel" : "Complete"; });

}  // namespace
