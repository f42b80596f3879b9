#pragma once
// A message box of the wiping program, owned by its active window, captioned with the
// application's name in the resources in force (string 57344). Without an icon of its own an
// OK or OK/Cancel box shows the warning sign and a question box the question mark.
// GUI thread.

#include <QString>

#include "platform/desktop/Prompt.h"

platform::PromptResult AfxMessageBox(const QString& text,
                                     platform::PromptButtons buttons = platform::PromptButtons::Ok,
                                     platform::PromptIcon icon = platform::PromptIcon::None);
// The text of a string id.
platform::PromptResult AfxMessageBox(int stringId,
                                     platform::PromptButtons buttons = platform::PromptButtons::Ok,
                                     platform::PromptIcon icon = platform::PromptIcon::None);
