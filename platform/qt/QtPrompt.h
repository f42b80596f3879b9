#pragma once
// Message boxes of the program shown as Qt dialogs. GUI thread only, as the prompts they answer
// (platform/desktop/Prompt.h).

#include "platform/desktop/Prompt.h"

// Shows the request as a modal message box and returns the button the user chose.
platform::PromptResult ShowQtPrompt(const platform::PromptRequest& request);

// Installs ShowQtPrompt for its lifetime unless a handler is installed already (a test's).
class ScopedQtPromptHandler {
public:
    ScopedQtPromptHandler();
    ~ScopedQtPromptHandler();
    ScopedQtPromptHandler(const ScopedQtPromptHandler&) = delete;
    ScopedQtPromptHandler& operator=(const ScopedQtPromptHandler&) = delete;

private:
    bool installed_ = false;
};
