#pragma once
// Message boxes. Engine code asks through here; the GUI installs a handler that shows a real
// dialog, tests install one that records the request and answers it. Without a handler the
// request is written to standard error and answered with the default button.
//
// Threads: GUI thread only. A handler shows a modal box on the thread that calls it, so
// showPrompt and showPlainWarning are called on the GUI thread; a worker (the wiper's) never
// calls them and asks the GUI thread for a box through a blocking queued call instead. Handlers
// are installed (setPromptHandler, ScopedPromptHandler) on the GUI thread before any worker
// starts. DeferredPrompts holds back the prompts of the application's thread only; elsewhere it
// does nothing.

#include <QString>
#include <functional>

namespace platform {

enum class PromptIcon { None, Information, Warning, Error, Question };
// YesNoAll: Yes, No and All (yes to this and every later question of the same run).
enum class PromptButtons {
    Ok,
    OkCancel,
    YesNo,
    YesNoCancel,
    AbortRetryIgnore,
    RetryCancel,
    YesNoAll
};
// The numeric answers keep the values of the system the program was first written for.
enum class PromptResult {
    None = 0,
    Ok = 1,
    Cancel = 2,
    Abort = 3,
    Retry = 4,
    Ignore = 5,
    Yes = 6,
    No = 7,
    All = 8
};

struct PromptRequest {
    QString caption;
    QString text;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    bool hasOwner = false;  // false: a plain system box with no owner window
    int helpContext = 0;
    PromptResult defaultButton = PromptResult::None;  // None: the box's first button
};

using PromptHandler = std::function<PromptResult(const PromptRequest&)>;

// Shows the box through the installed handler and returns the user's answer.
PromptResult showPrompt(const PromptRequest& request);

// A plain system box without owner window: warning icon, caption "Error", OK.
void showPlainWarning(const QString& text);

// Installs a handler and returns the previous one (an empty function means none).
PromptHandler setPromptHandler(PromptHandler handler);

// While one of these lives on the thread of the application, prompts are not shown but queued
// and answered with their default button; they are shown one after the other from the event
// loop once the outermost scope has ended. For code that may run while a window paints: a box's
// own event loop would paint that window again from inside its paint. Only messages with OK
// belong in such code. A request without caption gets the scope's caption (the name of what it
// is about); a request equal to one still waiting is dropped. Without an application the queue
// is shown when the outermost scope ends.
class DeferredPrompts {
public:
    explicit DeferredPrompts(QString caption = {});
    ~DeferredPrompts();
    DeferredPrompts(const DeferredPrompts&) = delete;
    DeferredPrompts& operator=(const DeferredPrompts&) = delete;

private:
    QString previousCaption_;
    bool active_;
};

// Shows the queued prompts now, in order (the event loop does this on its own).
void showDeferredPrompts();

// Restores the previous handler when it goes out of scope.
class ScopedPromptHandler {
public:
    explicit ScopedPromptHandler(PromptHandler handler)
        : previous_(setPromptHandler(std::move(handler))) {}
    ~ScopedPromptHandler() { setPromptHandler(std::move(previous_)); }
    ScopedPromptHandler(const ScopedPromptHandler&) = delete;
    ScopedPromptHandler& operator=(const ScopedPromptHandler&) = delete;

private:
    PromptHandler previous_;
};

}  // namespace platform
