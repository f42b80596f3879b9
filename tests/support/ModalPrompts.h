#pragma once
// The prompt hook of the tests. A real message box runs an event loop of its own until the user
// answers: windows repaint, timers fire and queued calls run while it is open. This hook does the
// same on the application's thread: it runs a nested event loop and answers from inside it, a
// couple of turns later, so that a box opened at the wrong moment (inside a paint, say) fails in
// the tests as it fails for a user. Elsewhere (no application, another thread) it answers at
// once. Messages still held back by platform::DeferredPrompts are shown, and answered by this
// hook, before it goes away.

#include "platform/desktop/Prompt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <utility>

namespace testsupport {

// Runs a nested event loop as a modal box does and returns answer's reply, given from within
// that loop.
inline platform::PromptResult answerInNestedLoop(const platform::PromptHandler& answer,
                                                 const platform::PromptRequest& request) {
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread())
        return answer(request);
    platform::PromptResult result = platform::PromptResult::None;
    QEventLoop loop;
    // Two turns: what the first turn posts (a repaint asked for while painting) runs before the
    // answer.
    QTimer::singleShot(0, &loop, [&] {
        QTimer::singleShot(0, &loop, [&] {
            result = answer(request);
            loop.quit();
        });
    });
    loop.exec();
    return result;
}

class ScopedModalPrompts {
public:
    explicit ScopedModalPrompts(platform::PromptHandler answer)
        : scope_([answer = std::move(answer)](const platform::PromptRequest& request) {
              return answerInNestedLoop(answer, request);
          }) {}
    ~ScopedModalPrompts() { platform::showDeferredPrompts(); }
    ScopedModalPrompts(const ScopedModalPrompts&) = delete;
    ScopedModalPrompts& operator=(const ScopedModalPrompts&) = delete;

private:
    platform::ScopedPromptHandler scope_;
};

}  // namespace testsupport
