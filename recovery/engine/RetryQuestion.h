#pragma once
// The question the engine asks when a sector cannot be read. The engine only knows this seam;
// the program installs its read-error dialog here at start-up, tests install a function that
// records the question and answers it.
//
// Threads: GUI thread only: the device reads ask on the GUI thread, and the handler is
// installed there at start-up (tests: before the reads under test).

#include <functional>
#include <string>

// The user's answer. The values are fixed: the dialog and the device reads agree on them.
enum class TRetryChoice : int {
    Retry = 0,
    Ignore = 1,
    Abort = 2,
    IgnoreAll = 3,
    RetryAll = 4,
};

// Shows the text and the caption (both already translated, UTF-8) and returns the answer.
using RetryQuestionHandler =
    std::function<TRetryChoice(const std::string& text, const std::string& caption)>;

// Asks through the installed handler. Without one the question is written to standard error
// and answered with Abort, so that nothing is skipped or retried unseen.
TRetryChoice AskRetryQuestion(const std::string& text, const std::string& caption);

// Installs a handler and returns the previous one (an empty function means none).
RetryQuestionHandler setRetryQuestionHandler(RetryQuestionHandler handler);

// Restores the previous handler when it goes out of scope.
class ScopedRetryQuestionHandler {
public:
    explicit ScopedRetryQuestionHandler(RetryQuestionHandler handler)
        : previous_(setRetryQuestionHandler(std::move(handler))) {}
    ~ScopedRetryQuestionHandler() { setRetryQuestionHandler(std::move(previous_)); }
    ScopedRetryQuestionHandler(const ScopedRetryQuestionHandler&) = delete;
    ScopedRetryQuestionHandler& operator=(const ScopedRetryQuestionHandler&) = delete;

private:
    RetryQuestionHandler previous_;
};
