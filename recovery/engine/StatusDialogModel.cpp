#include "recovery/engine/StatusDialogModel.h"

#include "platform/base/Clock.h"
#include "platform/base/FormatText.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/TranslateText.h"

#include <cmath>
#include <limits>

namespace {

// The bar shows whole percents; a position past the maximum (or below 0) stays at the end.
int percentOf(std::int64_t pos, std::int64_t max) {
    const double percent = std::round(static_cast<double>(pos) / static_cast<double>(max) * 100.0);
    if (!(percent > 0.0))
        return 0;
    return percent >= 100.0 ? 100 : static_cast<int>(percent);
}

// Largest double that still converts to std::int64_t without overflow.
constexpr double kInt64Limit = 9.2233720368547748e18;

std::int64_t toInt64(double value) {
    if (!(value > 0.0))
        return 0;
    if (value >= kInt64Limit)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

}  // namespace

TStatusDialog::TStatusDialog() = default;

TStatusView* TStatusDialog::setView(TStatusView* view) {
    TStatusView* previous = view_;
    view_ = view;
    return previous;
}

void TStatusDialog::SetStatus(const QString& title, const QString& text1, const QString& text2,
                              const QString& text3, const QString& text4, bool showProgress,
                              bool showTimeLeft, bool animate) {
    DebugLog("TStatusDialog.SetStatus " + title);
    if (view_)
        view_->setAnimationVisible(animate);
    if (showProgress) {
        if (view_)
            view_->setTimeLeftText(QString());
        ProgressInit();
    } else if (view_) {
        view_->setProgressVisible(false);
    }
    showTimeLeft_ = showTimeLeft;
    SetCaption(title);
    if (view_) {
        view_->setLine(1, text1);
        view_->setLine(2, text2);
        view_->setLine(3, text3);
        view_->setLine(4, text4);
    }
    DebugLog("TStatusDialog.SetStatus done");
}

void TStatusDialog::UpdateStatus(const QString& title, const QString& text1, const QString& text2,
                                 const QString& text3, const QString& text4) {
    DebugLog("TStatusDialog.UpdateStatus " + title);
    if (!title.isEmpty())
        SetCaption(title);
    if (view_) {
        const QString* texts[] = {&text1, &text2, &text3, &text4};
        for (int line = 1; line <= 4; ++line) {
            if (!texts[line - 1]->isEmpty())
                view_->setLine(line, *texts[line - 1]);
        }
    }
    DebugLog("TStatusDialog.UpdateStatus done");
}

void TStatusDialog::ProgressInit() {
    DebugLog("TStatusDialog.ProgressInit");
    if (view_) {
        view_->setProgressPosition(0);
        view_->setProgressVisible(true);
    }
    ProgressPos = 0;
    frame_ = 1;
    elapsed_ = 0;
    lastRedraw_.reset();
    timeBase_.reset();
    redrawn_ = true;
}

void TStatusDialog::ProgressStopTime() {
    DebugLog("TStatusDialog.ProgressStopTime");
    timeBase_.reset();
}

void TStatusDialog::Step() {
    StepBy(ProgressStep);
}

void TStatusDialog::StepBy(std::int64_t n) {
    // A position that would leave the 64-bit range stays at its end.
    if (__builtin_add_overflow(ProgressPos, n, &ProgressPos))
        ProgressPos = n > 0 ? std::numeric_limits<std::int64_t>::max()
                            : std::numeric_limits<std::int64_t>::min();
    const std::uint64_t now = TickCount64();
    if (!redrawDue(now))
        return;
    redrawn_ = true;
    lastRedraw_ = now;
    UpdateProgressBar();
    UpdateElapsed(now);
}

bool TStatusDialog::Poll() {
    if (redrawn_) {
        // A step has just redrawn: only the animation moves on.
        redrawn_ = false;
    } else {
        const std::uint64_t now = TickCount64();
        if (!redrawDue(now))
            return false;
        UpdateProgressBar();
        UpdateElapsed(now);
        redrawn_ = false;
        lastRedraw_ = now;
    }
    const int frames = view_ ? view_->animationFrameCount() : 1;
    ++frame_;
    if (frame_ > frames || frame_ > std::numeric_limits<std::uint16_t>::max())
        frame_ = 1;
    if (view_)
        view_->setAnimationFrame(frame_);
    return true;
}

void TStatusDialog::SetCaption(const QString& text) {
    DebugLog("TStatusDialog.SetCatpion" + text);
    title_ = text;
    if (view_)
        view_->setTitle(text);
    DebugLog("TStatusDialog.SetCatpion done");
}

void TStatusDialog::CancelBtnClick() {
    DebugLog("TStatusDialog.CancelBtnClick");
    Cancelled = true;
}

void TStatusDialog::Show() {
    if (view_) {
        view_->showWindow();
    } else if (!visible_) {
        FormShow();
    }
}

void TStatusDialog::Hide() {
    if (view_) {
        view_->hideWindow();
    } else if (visible_) {
        FormHide();
    }
}

void TStatusDialog::FormShow() {
    DebugLog("TStatusDialog.FormShow");
    visible_ = true;
    Cancelled = false;
    if (view_) {
        view_->setMainWindowEnabled(false);
        view_->processMessages();
    }
    DebugLog("TStatusDialog.FormShow done");
}

void TStatusDialog::FormActivate() {
    DebugLog("TStatusDialog.FormActivate");
    if (view_) {
        view_->setMainWindowEnabled(false);
        view_->processMessages();
    }
    DebugLog("TStatusDialog.FormActivate done");
}

void TStatusDialog::FormDeactivate() {
    DebugLog("TStatusDialog.FormDeactivate");
    // The main window stays disabled while the window is shown: losing the focus to another
    // program must not let the user start a second operation inside the running one. Only
    // hiding the window gives the main window back.
    if (view_)
        view_->processMessages();
    DebugLog("TStatusDialog.FormDeactivate done");
}

void TStatusDialog::FormHide() {
    DebugLog("TStatusDialog.FormHide");
    visible_ = false;
    if (view_) {
        view_->setMainWindowEnabled(true);
        view_->processMessages();
    }
    DebugLog("TStatusDialog.FormHide done");
}

bool TStatusDialog::redrawDue(std::uint64_t now) const {
    if (!lastRedraw_)
        return true;
    // "last + interval < now", compared as a difference so that no sum can overflow.
    const std::uint64_t passed = now > *lastRedraw_ ? now - *lastRedraw_ : 0;
    return RefreshInterval < 0 || static_cast<std::uint64_t>(RefreshInterval) < passed;
}

void TStatusDialog::UpdateProgressBar() {
    if (ProgressMax == 0)
        return;
    if (view_)
        view_->setProgressPosition(percentOf(ProgressPos, ProgressMax));
}

void TStatusDialog::UpdateElapsed(std::uint64_t now) {
    if (!showTimeLeft_)
        return;
    if (!timeBase_) {
        timeBase_ = now;
        return;
    }
    if (now <= *timeBase_)
        return;
    const std::uint64_t passed = now - *timeBase_;
    if (passed <= 2000)
        return;
    elapsed_ += static_cast<std::int64_t>(std::llround(static_cast<double>(passed) / 1000.0));
    timeBase_ = now;
    ShowTimeLeft();
}

void TStatusDialog::ShowTimeLeft() {
    // While nothing is done yet, the estimate is as large as the original 32-bit counter went.
    const double estimate =
        ProgressPos == 0
            ? static_cast<double>(std::numeric_limits<std::uint32_t>::max())
            : std::round(static_cast<double>(ProgressMax) / static_cast<double>(ProgressPos) *
                         static_cast<double>(elapsed_));
    const double elapsed = static_cast<double>(elapsed_);
    const std::int64_t remaining = estimate < elapsed ? 0 : toInt64(estimate - elapsed);
    QString text;
    if (remaining <= 60) {
        text = FormatText(TranslateText("Time left: %d second(s)"), {fmtInt(remaining)});
    } else {
        const std::int64_t minutes = toInt64(std::round(static_cast<double>(remaining) / 60.0));
        text = FormatText(TranslateText("Time left: %d minute(s)"), {fmtInt(minutes)});
    }
    if (view_)
        view_->setTimeLeftText(text);
}

namespace {
TStatusDialog theStatusDialog;
}  // namespace

// The address is a constant, so the pointer is valid before any other initialisation runs.
TStatusDialog* const StatusDialog = &theStatusDialog;
