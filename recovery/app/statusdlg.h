#pragma once
// The progress window's form: draws what the program-wide progress window (StatusDialog of the
// engine) tells it and reports its window events and Cancel back to it.
//
// The window is shown without blocking (the long operation keeps running in its loop) but
// application-modal: while it is shown no other window of the program takes input, and the main
// window stays disabled until it is hidden again.
//
// The messages the window lets run when it is shown, hidden, activated or deactivated never run
// inside that window event: they run once showWindow or hideWindow has returned from it.

#include "recovery/engine/StatusDialogModel.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class TFindAnimation;

class TStatusDialogForm : public QDialog, public TStatusView {
public:
    // Installs itself as the view of `model` (the program-wide window unless given) and
    // uninstalls itself when destroyed.
    explicit TStatusDialogForm(QWidget* parent = nullptr, TStatusDialog* model = StatusDialog);
    ~TStatusDialogForm() override;

    // The window disabled while the progress window is shown; MainForm unless set.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

    // TStatusView
    void setTitle(const QString& title) override;
    void setLine(int line, const QString& text) override;
    void setTimeLeftText(const QString& text) override;
    void setProgressVisible(bool visible) override;
    void setProgressPosition(int percent) override;
    void setAnimationVisible(bool visible) override;
    void setAnimationFrame(int frame) override;
    int animationFrameCount() const override;
    void showWindow() override;
    void hideWindow() override;
    void setMainWindowEnabled(bool enabled) override;
    void processMessages() override;

    // Escape and the close box press Cancel; the window stays until the operation hides it.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Counts the window events being handled.
    class WindowEventScope {
    public:
        explicit WindowEventScope(int& depth) : depth_(depth) { ++depth_; }
        ~WindowEventScope() { --depth_; }
        WindowEventScope(const WindowEventScope&) = delete;
        WindowEventScope& operator=(const WindowEventScope&) = delete;

    private:
        int& depth_;
    };
    // Lets the messages run that a window event deferred.
    void runDeferredMessages();

    TStatusDialog* model_;
    int inWindowEvent_ = 0;
    bool messagesDeferred_ = false;
    QPointer<QWidget> mainWindow_;
    QLabel* lines_[4] = {};
    QLabel* timeLeft_ = nullptr;
    QProgressBar* bar_ = nullptr;
    TFindAnimation* animation_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

inline TStatusDialogForm* StatusDialogForm = nullptr;
