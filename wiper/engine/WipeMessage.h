#pragma once
// A message box of the wiping engine: OK only, owned by the main window, captioned with the
// program's name. Any thread: from a worker the box is shown on the GUI thread through a
// blocking queued call, and the worker waits until it is closed.

#include <QString>

#include "platform/desktop/Prompt.h"

void ShowWipeMessage(const QString& text, platform::PromptIcon icon = platform::PromptIcon::Error);
