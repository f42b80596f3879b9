// Work run off the GUI thread: the GUI thread goes on serving its events while the work runs
// (here the work can only end because a timer of the GUI thread lets it), and Cancel ends the
// wait at once while the work goes on to its end.

#include "platform/qt/OffGuiThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <string>

namespace {

TEST(RunOffGuiThread, TheGuiThreadServesItsEventsWhileTheWorkRunsAndGetsItsResult) {
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    Qt::HANDLE workThread = nullptr;
    // Fired by the GUI thread's loop only: the work waits for it.
    QTimer::singleShot(0, [&go] { go.set_value(); });
    const std::optional<std::string> result = platform::RunOffGuiThread<std::string>([&] {
        workThread = QThread::currentThreadId();
        released.wait();
        return std::string("looked");
    });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "looked");
    EXPECT_NE(workThread, QThread::currentThreadId());
}

TEST(RunOffGuiThread, CancelEndsTheWaitAndTheWorkEndsOnItsOwn) {
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    platform::OffGuiThreadWait wait;
    QTimer::singleShot(0, [&wait] {
        EXPECT_TRUE(wait.Waiting());
        wait.Cancel();
    });
    const std::optional<int> result = platform::RunOffGuiThread<int>(
        [released, ended] {
            released.wait();
            ended->store(true);
            return 1;
        },
        &wait);
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(wait.Waiting());
    EXPECT_FALSE(ended->load()) << "the wait ended before the work";
    go.set_value();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended->load(); }, 60000));
    // A later wait on the same object runs as the first one.
    EXPECT_EQ(platform::RunOffGuiThread<int>([] { return 2; }, &wait), 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
