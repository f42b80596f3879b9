#pragma once
// Work that may take a while (a look at the machine's devices, mounts and processes, a picture
// made from a found file) run on a thread of its own; its result comes back to the GUI thread
// through the event loop, as a queued call, and nobody waits for it: the windows go on as they
// are and show what they have meanwhile. The caller greys what must not start twice.
//
// When the context object is gone by the time the work ends (its window was closed), the result
// is dropped and nothing of the context is touched. A program that quits first leaves the work
// to end on its own thread.
//
// GUI thread: StartOffGuiThread. The work runs on its own thread and may use only what is safe on
// any thread; done runs on the context's thread.

#include <QObject>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

// Runs work on a thread of its own and hands its result to done on context's thread once it has
// ended: done(result, failure), where failure holds what the work threw (the result is then
// a default one).
template <class Result>
void StartOffGuiThread(QObject* context, std::function<Result()> work,
                       std::function<void(Result, std::exception_ptr)> done) {
    struct Outcome {
        std::mutex mutex;
        Result result{};
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    QThread* thread = QThread::create([outcome, work = std::move(work)] {
        Result result{};
        std::exception_ptr failure;
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        const std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->result = std::move(result);
        outcome->failure = failure;
    });
    // Queued to the context's thread: a context destroyed meanwhile takes the connection and
    // the call with it.
    QObject::connect(
        thread, &QThread::finished, context,
        [outcome, done = std::move(done)] {
            Result result;
            std::exception_ptr failure;
            {
                const std::lock_guard<std::mutex> lock(outcome->mutex);
                result = std::move(outcome->result);
                failure = outcome->failure;
            }
            done(std::move(result), failure);
        },
        Qt::QueuedConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}  // namespace platform
