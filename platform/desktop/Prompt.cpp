/*
 * Routes message boxes to an installed handler, to a per-thread queue while DeferredPrompts scopes
 * are open, or to standard error. The handler is one process-wide function; the deferral state is
 * thread_local, so only the thread that opens a scope sees its queue. When the outermost scope
 * closes with prompts queued, showDeferredPrompts is posted to the application's event loop, or
 * called at once without an application, and empties the queue through showPrompt.
 */
#include "platform/desktop/Prompt.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <deque>
#include <utility>

namespace platform {
namespace {
PromptHandler& handler() {
    static PromptHandler h;
    return h;
}

// The prompts held back by DeferredPrompts on this thread, and the scopes now open.
struct Deferral {
    // Number of nested active DeferredPrompts on this thread; showPrompt queues while it is above
    // zero.
    int depth = 0;
    // Caption of the innermost scope, given to queued requests that have none.
    QString caption;
    std::deque<PromptRequest> queue;
    // Set while showDeferredPrompts drains the queue, so a nested call returns at once.
    bool showing = false;
};
Deferral& deferral() {
    thread_local Deferral d;
    return d;
}

// Every field but defaultButton is compared, so requests differing only in default button count as
// the same.
bool sameRequest(const PromptRequest& a, const PromptRequest& b) {
    return a.caption == b.caption && a.text == b.text && a.icon == b.icon &&
           a.buttons == b.buttons && a.hasOwner == b.hasOwner && a.helpContext == b.helpContext;
}

// The answer given without asking: for queued prompts, and for the standard-error fallback when
// the request names no default button.
PromptResult defaultAnswer(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok:
        case PromptButtons::OkCancel:
            return PromptResult::Ok;
        case PromptButtons::YesNo:
        case PromptButtons::YesNoCancel:
            return PromptResult::Yes;
        case PromptButtons::AbortRetryIgnore:
            return PromptResult::Abort;
        case PromptButtons::RetryCancel:
            return PromptResult::Cancel;
        case PromptButtons::YesNoAll:
            // Nobody to ask: an existing file is never replaced unasked.
            return PromptResult::No;
    }
    return PromptResult::None;
}
}  // namespace

PromptResult showPrompt(const PromptRequest& request) {
    Deferral& d = deferral();
    if (d.depth > 0) {
        // The copy takes the scope's caption before the duplicate check, so a captionless request
        // matches a waiting one that received the same caption.
        PromptRequest held = request;
        if (held.caption.isEmpty())
            held.caption = d.caption;
        bool waiting = false;
        for (const PromptRequest& r : d.queue)
            waiting = waiting || sameRequest(r, held);
        if (!waiting)
            d.queue.push_back(std::move(held));
        // The caller gets the default answer now, though the box is shown later; the request's own
        // defaultButton does not enter here.
        return defaultAnswer(request.buttons);
    }
    if (handler())
        return handler()(request);
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(request.caption), qUtf8Printable(request.text));
    return request.defaultButton != PromptResult::None ? request.defaultButton
                                                       : defaultAnswer(request.buttons);
}

void showPlainWarning(const QString& text) {
    PromptRequest request;
    request.caption = QStringLiteral("Error");
    request.text = text;
    request.icon = PromptIcon::Warning;
    request.buttons = PromptButtons::Ok;
    request.hasOwner = false;
    showPrompt(request);
}

DeferredPrompts::DeferredPrompts(QString caption) {
    const QCoreApplication* app = QCoreApplication::instance();
    // Another thread's prompts never wait for this thread's event loop.
    active_ = app == nullptr || QThread::currentThread() == app->thread();
    if (!active_)
        return;
    Deferral& d = deferral();
    // The destructor restores the previous caption, so each nested scope's caption applies only
    // while it is innermost.
    previousCaption_ = std::exchange(d.caption, std::move(caption));
    ++d.depth;
}

DeferredPrompts::~DeferredPrompts() {
    if (!active_)
        return;
    Deferral& d = deferral();
    d.caption = std::move(previousCaption_);
    // Only the outermost scope's end schedules the queue, and only when something is waiting.
    if (--d.depth > 0 || d.queue.empty())
        return;
    // Queued so the boxes open from the event loop after the current work, such as a paint, has
    // returned.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &showDeferredPrompts, Qt::QueuedConnection);
    else
        showDeferredPrompts();
}

void showDeferredPrompts() {
    Deferral& d = deferral();
    // A box shown here runs an event loop that may queue more; the running call shows them too.
    if (d.depth > 0 || d.showing)
        return;
    // Clears the flag on every exit from the loop, including an exception thrown by a handler.
    struct Showing {
        explicit Showing(bool& flag) : flag_(flag) { flag_ = true; }
        ~Showing() { flag_ = false; }
        Showing(const Showing&) = delete;
        Showing& operator=(const Showing&) = delete;
        bool& flag_;
    } showing(d.showing);
    while (!d.queue.empty()) {
        // Popped before it is shown, so prompts queued from within the box's own event loop land
        // behind it and are shown by this same loop.
        const PromptRequest request = std::move(d.queue.front());
        d.queue.pop_front();
        showPrompt(request);
    }
}

PromptHandler setPromptHandler(PromptHandler h) {
    // Moving out of the static leaves it empty until the new handler is assigned.
    PromptHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

}  // namespace platform
