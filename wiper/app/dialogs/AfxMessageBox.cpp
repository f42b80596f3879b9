/*
 * Builds a prompt request captioned with the application title, hands it to the platform's prompt
 * and returns the button that was pressed.
 */
#include "wiper/app/dialogs/AfxMessageBox.h"

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

platform::PromptResult AfxMessageBox(const QString& text, platform::PromptButtons buttons,
                                     platform::PromptIcon icon) {
    using platform::PromptButtons;
    using platform::PromptIcon;
    // An icon is chosen here only when none was given: OK and OK/Cancel boxes get the warning
    // sign, and every other button set gets the question mark.
    if (icon == PromptIcon::None)
        icon = buttons == PromptButtons::Ok || buttons == PromptButtons::OkCancel
                   ? PromptIcon::Warning
                   : PromptIcon::Question;
    platform::PromptRequest request;
    request.caption = skarvel::LoadResString(skarvel::res::AFX_IDS_APP_TITLE);
    request.text = text;
    request.icon = icon;
    request.buttons = buttons;
    request.hasOwner = true;
    return platform::showPrompt(request);
}

platform::PromptResult AfxMessageBox(int stringId, platform::PromptButtons buttons,
                                     platform::PromptIcon icon) {
    // The id's text becomes the message.
    return AfxMessageBox(skarvel::LoadResString(stringId), buttons, icon);
}
