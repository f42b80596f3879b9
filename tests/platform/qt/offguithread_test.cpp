// Work run off the GUI thread: nobody waits for it, its result comes back through the GUI
// thread's event loop (never before the call that started it has returned), a failure comes
// back as what it threw, and a context gone meanwhile drops the result without being touched.

#include "platform/qt/OffGuiThread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// A hang guard only.
constexpr int kGuardMs = 60000;

TEST(StartOffGuiThread, TheResultComesBackThroughTheEventLoopOnTheGuiThread) {
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    QObject context;
    std::atomic<Qt::HANDLE> workThread = nullptr;
    Qt::HANDLE doneThread = nullptr;
    std::optional<std::string> result;
    platform::StartOffGuiThread<std::string>(
        &context,
        [&, released] {
            workThread = QThread::currentThreadId();
            released.wait();
            return std::string("looked");
        },
        [&](std::string r, std::exception_ptr failure) {
            EXPECT_FALSE(failure);
            doneThread = QThread::currentThreadId();
            result = std::move(r);
        });
    // Nothing waited: the work is held, and the caller goes on.
    EXPECT_FALSE(result.has_value());
    go.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kGuardMs));
    EXPECT_EQ(*result, "looked");
    EXPECT_NE(workThread.load(), QThread::currentThreadId());
    EXPECT_EQ(doneThread, QThread::currentThreadId());
}

TEST(StartOffGuiThread, WhatTheWorkThrowsComesBackAsItsFailure) {
    QObject context;
    bool done = false;
    std::string what;
    platform::StartOffGuiThread<int>(
        &context, []() -> int { throw std::runtime_error("no medium"); },
        [&](int, std::exception_ptr failure) {
            done = true;
            try {
                if (failure)
                    std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                what = e.what();
            }
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kGuardMs));
    EXPECT_EQ(what, "no medium");
}

TEST(StartOffGuiThread, AContextGoneMeanwhileDropsTheResult) {
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    bool done = false;
    {
        QObject context;
        platform::StartOffGuiThread<int>(
            &context,
            [released, ended] {
                released.wait();
                ended->store(true);
                return 1;
            },
            [&done](int, std::exception_ptr) { done = true; });
    }
    go.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended->load(); }, kGuardMs));
    // The thread's end is seen by the loop, and the queued result finds no receiver.
    QTest::qWait(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(done);
}

}  // namespace
