/*
 * Fills an OK-only prompt request from the given text and icon and hands its display to the GUI
 * thread.
 */
#include "wiper/engine/WipeMessage.h"

#include "platform/base/GuiThreadCall.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

void ShowWipeMessage(const QString& text, platform::PromptIcon icon) {
    platform::PromptRequest request;
    request.caption = skarvel::LoadResString(skarvel::res::AFX_IDS_APP_TITLE);
    request.text = text;
    request.icon = icon;
    request.buttons = platform::PromptButtons::Ok;
    request.hasOwner = true;
    // The lambda captures request by reference, so it relies on the call returning only after the
    // prompt has closed.
    CallOnGuiThread([&request] { platform::showPrompt(request); });
}
