#pragma once
// The modeless window of a running wipe (template 136): the bar counted in kilobytes, the pass
// line and status text the overwrite methods write, the count line, the elapsed time, an
// animation and Cancel. Every control carries its template id as its objectName ("1003" is the
// bar); the animation is "149".
//
// Cancel (the button, Escape or closing the window) holds the engine's worker at its next
// checkpoint, asks 61567 "Sure to Cancel this operation?", lets the worker go on after No and,
// after Yes, greys Cancel, stops the worker's gate, calls the engine's cancel operation and
// hides the window. It never waits for the worker. While Cancel is greyed (the worker is in a
// part that must not be broken off) Escape and closing do nothing either.
//
// The elapsed time also goes on by itself, once a second while the window is shown: parts of a
// wipe that report no bytes (the clean-up after a fill) still show their time.
//
// Threads: made, created, shown and destroyed on the GUI thread. Every other public operation
// may be called from the worker: it runs on the GUI thread through a blocking queued call
// (CallOnGuiThread), so the worker waits while the GUI thread is busy; only the reports of each
// block (AddProgress, UpdateElapsedTime) are gathered and shown without making the worker wait.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>

#include "wiper/engine/ProgressModel.h"
#include "wiper/engine/WipeEngineLink.h"
#include "wiper/engine/passes/PassContext.h"
#include "wiper/engine/passes/WipeProgress.h"

class QLabel;
class QProgressBar;
class QPushButton;
class WipeAnimation;

class CProgressDlg : public QDialog, public WipeProgress {
public:
    static constexpr int kTemplateId = 136;
    static constexpr int kAnimationId = 149;
    enum Mode { FileWipe = 0, FreeSpaceWipe = 1 };

    // driveLayout hides the pass line. clock gives the current time for the elapsed time.
    CProgressDlg(QWidget* parent, bool driveLayout, SecondsClock clock = systemSeconds);
    ~CProgressDlg() override;

    void SetEngine(WipeEngineLink* engine);
    // The window title, taken when the window is created.
    void SetTitle(const QString& title);
    // Which worker Cancel holds and which cancel operation it calls.
    void SetMode(int mode);
    // Builds the controls from template 136 and shows the window; false when the template of
    // the resources in force is missing or lacks the bar or Cancel.
    bool CreateModeless();

    void SetByteRange(std::uint64_t bytes);
    void AddProgress(std::uint64_t bytes) override;
    void UpdateElapsedTime() override;
    void SetStatusTexts(const QString& passLine, const QString& statusText) override;
    void SetCountText(const QString& text);
    void ResetPosition();
    void SetPosition(std::uint64_t position);
    void SetStepRange(std::uint64_t steps);

    // What the worker does to the window directly: Cancel on or off, a control shown or
    // hidden by its id, the window ended (hidden; the object stays).
    void EnableControl(int id, bool enable);
    void ShowControl(int id, bool show);
    void EndDialog();

protected:
    // Cancel, Escape and closing the window come here.
    void reject() override;

private:
    void OnInitDialog();
    void OnCancel();
    void showBar();
    void showElapsedTime();
    // Applies the bytes and time refreshes the worker reported since the last update.
    void applyPendingProgress();
    QWidget* control(int id) const;

    int m_nMode = FileWipe;
    WipeEngineLink* m_pEngine = nullptr;
    QProgressBar* m_ctlProgress = nullptr;
    WipeAnimation* m_ctlAnimation = nullptr;
    bool m_bDriveLayout;
    ProgressModel model_;
    QString m_strTitle;
    SecondsClock clock_;
    QPushButton* cancel_ = nullptr;
    bool created_ = false;
    bool asking_ = false;
    // Progress reported by the worker and not yet shown: the worker adds to it without waiting
    // for the window, and the first report after an update asks for the next update.
    std::atomic<std::uint64_t> pendingBytes_{0};
    std::atomic<bool> updatePending_{false};
};
