#include "platform/Prompt.h"

#include <cstdio>

namespace platform {
namespace {
PromptHandler& handler() {
    static PromptHandler h;
    return h;
}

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

PromptHandler setPromptHandler(PromptHandler h) {
    PromptHandler previous = std::move(handler());
    handler() = std::move(h);
    return previous;
}

}  // namespace platform
