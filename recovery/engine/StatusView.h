#pragma once
// The drawing side of the progress window (TStatusDialog, StatusDialogModel.h): the program's
// progress form implements it; the model calls it.

#include <QString>

// What the progress form draws. All calls come from the GUI thread.
class TStatusView {
public:
    virtual ~TStatusView() = default;

    virtual void setTitle(const QString& title) = 0;
    // Line 1 to 4 of the text lines.
    virtual void setLine(int line, const QString& text) = 0;
    virtual void setTimeLeftText(const QString& text) = 0;
    virtual void setProgressVisible(bool visible) = 0;
    // Percent, 0 to 100.
    virtual void setProgressPosition(int percent) = 0;
    virtual void setAnimationVisible(bool visible) = 0;
    // Frame 1 to animationFrameCount().
    virtual void setAnimationFrame(int frame) = 0;
    virtual int animationFrameCount() const = 0;
    // Shows the window (it reports FormShow and FormActivate back) or hides it (FormHide).
    virtual void showWindow() = 0;
    virtual void hideWindow() = 0;
    virtual void setMainWindowEnabled(bool enabled) = 0;
    // Lets the pending messages of the queue run once.
    virtual void processMessages() = 0;
};
