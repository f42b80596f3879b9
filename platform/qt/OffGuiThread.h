#pragma once
// Work that may take a while (a look at the machine's devices, mounts and processes) run on a
// thread of its own while the GUI thread goes on serving the windows: they paint, and their
// buttons work, in a nested event loop as a modal box runs one. The caller disables what must
// not start twice meanwhile. A wait ended by Cancel() returns nothing; the work then ends on its
// own thread and its result is dropped.
//
// GUI thread: RunOffGuiThread and Cancel. The work runs on its own thread and may use only what
// is safe on any thread.

#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

// Ends a running wait early; one wait at a time per object.
class OffGuiThreadWait {
public:
    void Cancel() {
        m_cancelled = true;
        if (m_loop != nullptr)
            m_loop->quit();
    }
    bool Waiting() const { return m_loop != nullptr; }

    // For RunOffGuiThread: the wait's loop while it runs; Detach says whether it was cancelled.
    void Attach(QEventLoop* loop) {
        m_cancelled = false;
        m_loop = loop;
    }
    bool Detach() {
        m_loop = nullptr;
        return m_cancelled;
    }

private:
    QEventLoop* m_loop = nullptr;
    bool m_cancelled = false;
};

// The result of work, run on a thread of its own; nullopt when the wait was cancelled or the
// application quits meanwhile. flags choose what the windows are served meanwhile: all events,
// or (ExcludeUserInputEvents) painting and the program's own events without the user's input,
// where nothing may start while the caller waits.
template <class Result>
std::optional<Result> RunOffGuiThread(
    std::function<Result()> work, OffGuiThreadWait* wait = nullptr,
    QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
    struct Outcome {
        std::mutex mutex;
        std::optional<Result> result;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread* thread = QThread::create([outcome, work = std::move(work)] {
        Result result = work();
        const std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->result = std::move(result);
    });
    QEventLoop loop;
    // Queued to this thread: delivered by the loop below even when the work ends first.
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    if (wait != nullptr)
        wait->Attach(&loop);
    thread->start();
    loop.exec(flags);
    if (wait != nullptr && wait->Detach())
        return std::nullopt;
    const std::lock_guard<std::mutex> lock(outcome->mutex);
    return std::move(outcome->result);
}

}  // namespace platform
