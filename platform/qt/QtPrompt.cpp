/*
 * Shows the program's prompt requests as a modal QMessageBox. The request's icon and buttons are
 * mapped to Qt's, the text gets plain line feeds and is shown as plain text, and the pressed
 * button is mapped back to a PromptResult. The scoped handler installs ShowQtPrompt only when no
 * handler is set, and clears it on destruction only if it installed it.
 */
#include "platform/qt/QtPrompt.h"

#include "platform/qt/NormalPointer.h"

#include <QApplication>
#include <QMessageBox>

using platform::PromptButtons;
using platform::PromptIcon;
using platform::PromptResult;

namespace {

QMessageBox::Icon iconOf(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::None:
            return QMessageBox::NoIcon;
        case PromptIcon::Information:
            return QMessageBox::Information;
        case PromptIcon::Warning:
            return QMessageBox::Warning;
        case PromptIcon::Error:
            return QMessageBox::Critical;
        case PromptIcon::Question:
            return QMessageBox::Question;
    }
    // Reached only for a value outside the enumerators, which then gets no icon.
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons buttonsOf(PromptButtons buttons) {
    switch (buttons) {
        case PromptButtons::Ok:
            return QMessageBox::Ok;
        case PromptButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case PromptButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case PromptButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case PromptButtons::AbortRetryIgnore:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case PromptButtons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
        case PromptButtons::YesNoAll:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll;
    }
    // A value outside the enumerators gets a lone Ok button.
    return QMessageBox::Ok;
}

PromptResult resultOf(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return PromptResult::Ok;
        case QMessageBox::Cancel:
            return PromptResult::Cancel;
        case QMessageBox::Abort:
            return PromptResult::Abort;
        case QMessageBox::Retry:
            return PromptResult::Retry;
        case QMessageBox::Ignore:
            return PromptResult::Ignore;
        case QMessageBox::Yes:
            return PromptResult::Yes;
        case QMessageBox::No:
            return PromptResult::No;
        case QMessageBox::YesToAll:
            return PromptResult::All;
        // Any code that is none of these buttons maps to None, so callers must expect None as well
        // as the buttons they offered.
        default:
            return PromptResult::None;
    }
}

QMessageBox::StandardButton standardButtonOf(PromptResult result) {
    switch (result) {
        case PromptResult::Ok:
            return QMessageBox::Ok;
        case PromptResult::Cancel:
            return QMessageBox::Cancel;
        case PromptResult::Abort:
            return QMessageBox::Abort;
        case PromptResult::Retry:
            return QMessageBox::Retry;
        case PromptResult::Ignore:
            return QMessageBox::Ignore;
        case PromptResult::Yes:
            return QMessageBox::Yes;
        case PromptResult::No:
            return QMessageBox::No;
        case PromptResult::All:
            return QMessageBox::YesToAll;
        case PromptResult::None:
            // None means no default button; ShowQtPrompt skips the call for it, and NoButton
            // covers it anyway.
            break;
    }
    return QMessageBox::NoButton;
}

// Texts are written with CR LF line ends; the box wants plain line feeds.
QString plainLines(QString text) {
    // CR LF is replaced first so that each pair becomes one line feed, and then a lone CR also
    // becomes a line end. Example: "a\r\nb\rc" gives "a\nb\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

}  // namespace

PromptResult ShowQtPrompt(const platform::PromptRequest& request) {
    // Without hasOwner the box gets no parent window, even when a window is active.
    QWidget* owner = request.hasOwner ? QApplication::activeWindow() : nullptr;
    QMessageBox box(iconOf(request.icon), request.caption, plainLines(request.text),
                    buttonsOf(request.buttons), owner);
    // Plain text keeps a message that looks like markup, such as one with a '<' tag, from being
    // rendered as rich text.
    box.setTextFormat(Qt::PlainText);
    if (request.defaultButton != PromptResult::None)
        box.setDefaultButton(standardButtonOf(request.defaultButton));
    // The arrow replaces a busy pointer only for the exec below; the busy pointer comes back when
    // this object is destroyed at return.
    const platform::NormalPointer pointer;
    return resultOf(box.exec());
}

ScopedQtPromptHandler::ScopedQtPromptHandler() {
    platform::PromptHandler previous = platform::setPromptHandler(ShowQtPrompt);
    // A handler that was already set, such as a test's, is put back, and this object leaves it
    // alone on destruction.
    if (previous) {
        platform::setPromptHandler(std::move(previous));
        return;
    }
    installed_ = true;
}

ScopedQtPromptHandler::~ScopedQtPromptHandler() {
    if (installed_)
        platform::setPromptHandler({});
}
