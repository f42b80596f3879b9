#pragma once
// The one progress window of the recovery program, as the engine sees it: the progress model
// TStatusDialog, without widgets.
//
// Every long operation runs as a plain loop on the GUI thread and feeds this object: it decides
// when a redraw is due and when the loop should let the message queue run, so that the window
// stays alive and its Cancel button can be pressed. Cancel only sets a flag that the loops test.
//
// The widgets live in the program's progress form, which implements TStatusView and installs
// itself with TStatusDialog::setView. Without a view (headless tools, tests) every operation
// still runs and keeps the same state; only nothing is drawn.
//
// Calling order of a long operation: SetStatus; write ProgressMax, ProgressStep and
// RefreshInterval; Show; for each unit of work: Poll (let messages run when it says true), the
// work, Step or StepBy, test Cancelled; Hide in every case (see TStatusDialog::ShownScope).
//
// Threads: GUI thread only: StatusDialog is process-wide and unsynchronised.

#include "recovery/engine/StatusView.h"

#include <QString>
#include <cstdint>
#include <optional>

class TStatusDialog {
public:
    TStatusDialog();
    TStatusDialog(const TStatusDialog&) = delete;
    TStatusDialog& operator=(const TStatusDialog&) = delete;

    // Set by Cancel, cleared when the window is shown.
    bool Cancelled = false;
    // Work done.
    std::int64_t ProgressPos = 0;
    // Total work; written by the caller before showing.
    std::int64_t ProgressMax = 0;
    // Amount of one Step; written by the caller.
    std::int64_t ProgressStep = 0;
    // Minimum time between redraws in milliseconds; written by the caller.
    std::int64_t RefreshInterval = 0;

    // Installs the form that draws (null: draw nothing). Returns the previous view.
    TStatusView* setView(TStatusView* view);
    TStatusView* view() const { return view_; }

    void SetStatus(const QString& title, const QString& text1, const QString& text2,
                   const QString& text3, const QString& text4, bool showProgress, bool showTimeLeft,
                   bool animate);
    // Changes only the parts whose argument is not empty.
    void UpdateStatus(const QString& title, const QString& text1, const QString& text2,
                      const QString& text3, const QString& text4);
    void ProgressInit();
    // Forgets the time base, so that time spent in a question is not counted as work time.
    void ProgressStopTime();
    void Step();
    void StepBy(std::int64_t n);
    // Called before each unit of work; true means: let the message queue run now.
    bool Poll();
    void SetCaption(const QString& text);
    void CancelBtnClick();

    // Shows and hides the window. Without a view the window events run at once.
    void Show();
    void Hide();
    bool Visible() const { return visible_; }

    // Window events, reported by the form.
    void FormShow();
    void FormActivate();
    void FormDeactivate();
    void FormHide();

    // Hides the window when it goes out of scope, also when an exception passes.
    class ShownScope {
    public:
        explicit ShownScope(TStatusDialog& dialog) : dialog_(dialog) { dialog_.Show(); }
        ~ShownScope() { dialog_.Hide(); }
        ShownScope(const ShownScope&) = delete;
        ShownScope& operator=(const ShownScope&) = delete;

    private:
        TStatusDialog& dialog_;
    };

    // State read by the form and by tests.
    const QString& Title() const { return title_; }
    bool ShowTimeLeftOn() const { return showTimeLeft_; }
    bool Redrawn() const { return redrawn_; }
    int AnimationFrame() const { return frame_; }
    std::int64_t ElapsedSeconds() const { return elapsed_; }

private:
    bool redrawDue(std::uint64_t now) const;
    void UpdateProgressBar();
    void UpdateElapsed(std::uint64_t now);
    void ShowTimeLeft();

    TStatusView* view_ = nullptr;
    QString title_;
    // Tick of the last redraw; empty: never redrawn.
    std::optional<std::uint64_t> lastRedraw_;
    // Start of the current stretch of work time; empty: not started.
    std::optional<std::uint64_t> timeBase_;
    std::int64_t elapsed_ = 0;
    bool showTimeLeft_ = false;
    bool redrawn_ = false;
    int frame_ = 1;
    bool visible_ = false;
};

// The one progress window of the program; always there, drawing once the form is installed.
extern TStatusDialog* const StatusDialog;
