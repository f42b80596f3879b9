#include "recovery/engine/RetryQuestion.h"

#include <cstdio>

namespace {
RetryQuestionHandler& installedHandler() {
    static RetryQuestionHandler handler;
    return handler;
}
}  // namespace

TRetryChoice AskRetryQuestion(const std::string& text, const std::string& caption) {
    if (installedHandler())
        return installedHandler()(text, caption);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return TRetryChoice::Abort;
}

RetryQuestionHandler setRetryQuestionHandler(RetryQuestionHandler handler) {
    RetryQuestionHandler previous = std::move(installedHandler());
    installedHandler() = std::move(handler);
    return previous;
}
