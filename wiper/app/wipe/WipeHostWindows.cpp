/*
 * Connects the wipe engine to the application's windows: the output panel, the browser view, and
 * the confirmation, progress, certificate and summary dialogs. ForFrame captures the main frame,
 * and the child frame active at that moment, as guarded pointers inside callbacks, so a window
 * closed during a wipe turns its callback into nothing. Output lines, refreshes and command
 * enabling are posted to the GUI thread without waiting, while the certificate and the summary run
 * there and hold the worker until they are closed. Each progress dialog is wrapped in a
 * ProgressWindow that forwards the engine's calls only while the dialog still exists.
 */
#include "wiper/app/wipe/WipeHostWindows.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "platform/base/GuiThreadCall.h"
#include "platform/qt/NormalPointer.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/frame/COutputPanel.h"
#include "wiper/app/wipe/CMethodConfirmDlg.h"
#include "wiper/app/wipe/CProgressDlg.h"
#include "wiper/app/wipe/CReportDlg.h"
#include "wiper/app/wipe/CSpaceReportDlg.h"
#include "wiper/engine/DriveProgressWindow.h"

namespace {

// Cancel's id in the progress template; EnableCancel switches it through EnableControl.
constexpr int kProgressCancelId = 2;

// Runs the function on the GUI thread without waiting; calls posted from one thread run in
// the order they were posted.
void post(std::function<void()> function) {
    // An empty function is dropped; on the GUI thread, or with no application object, the function
    // runs at once instead of being queued.
    if (!function)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        function();
    else
        QMetaObject::invokeMethod(app, std::move(function), Qt::QueuedConnection);
}

// The progress dialog as the engine drives it, for a file wipe or a free-space wipe. Destroyed on
// the GUI thread with the engine.
// The dialog stays above its owner window, which deletes it when it goes first.
class ProgressWindow : public DriveProgressWindow {
public:
    explicit ProgressWindow(CProgressDlg* dialog) : m_dialog(dialog) {}
    // The dialog is deleted here unless its owner window deleted it first; in that case the
    // QPointer holds null and every forwarding method below does nothing.
    ~ProgressWindow() override { delete m_dialog.data(); }
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void SetStatusTexts(const QString& passLine, const QString& statusText) override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->SetStatusTexts(passLine, statusText);
    }
    void AddProgress(std::uint64_t bytes) override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->AddProgress(bytes);
    }
    void UpdateElapsedTime() override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->UpdateElapsedTime();
    }
    void SetByteRange(std::uint64_t bytes) override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->SetByteRange(bytes);
    }
    void SetCountText(const QString& text) override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->SetCountText(text);
    }
    void EnableCancel(bool enable) override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->EnableControl(kProgressCancelId, enable);
    }
    void EndDialog() override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->EndDialog();
    }
    void ResetPosition() override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->ResetPosition();
    }
    void SetStepRange(std::uint64_t steps) override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->SetStepRange(steps);
    }
    void SetPosition(std::uint64_t position) override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->SetPosition(position);
    }
    void ShowControl(int id, bool show) override {
        if (CProgressDlg* dialog = m_dialog.data())
            dialog->ShowControl(id, show);
    }

private:
    QPointer<CProgressDlg> m_dialog;
};

}  // namespace

WipeHostWindows::WipeHostWindows(WipeFrameCallbacks frame, DeletedFilesRegister* deleted)
    : m_frame(std::move(frame)), m_pDeleted(deleted) {}

std::unique_ptr<WipeHostWindows> WipeHostWindows::ForFrame(CMainFrame* frame,
                                                           DeletedFilesRegister* deleted) {
    WipeFrameCallbacks callbacks;
    const QPointer<CMainFrame> mainFrame(frame);
    // The child frame is taken once, when the host is made; switching the active child later does
    // not change where refreshes and command changes go.
    const QPointer<CChildFrame> child(frame ? frame->MDIGetActive() : nullptr);
    // Each callback holds a QPointer, so a frame destroyed during a wipe yields null and the call
    // does nothing.
    callbacks.progressOwner = [mainFrame]() -> QWidget* { return mainFrame.data(); };
    callbacks.addOutputLine = [mainFrame](const QString& line) {
        if (const CMainFrame* owner = mainFrame.data(); owner && owner->GetOutputPanel())
            owner->GetOutputPanel()->AddLine(line);
    };
    callbacks.refreshView = [child] {
        if (CChildFrame* window = child.data())
            window->RefreshView();
    };
    callbacks.enableWipeCommands = [child](bool enable) {
        if (const CChildFrame* window = child.data(); window && window->GetActiveView())
            window->GetActiveView()->EnableWipeCommands(enable);
    };
    return std::make_unique<WipeHostWindows>(std::move(callbacks), deleted);
}

void WipeHostWindows::ShowOutputLine(const QString& line) {
    if (m_frame.addOutputLine)
        post([add = m_frame.addOutputLine, line] { add(line); });
}

void WipeHostWindows::RefreshBrowser() {
    // post drops an empty refresh callback.
    post(m_frame.refreshView);
}

void WipeHostWindows::EnableWipeCommands(bool enable) {
    if (m_frame.enableWipeCommands)
        post([set = m_frame.enableWipeCommands, enable] { set(enable); });
}

bool WipeHostWindows::ConfirmDelete(const CWipeMethod& method, std::uint64_t totalBytes,
                                    const QStringList& paths) {
    // The dialog has no parent; paths is passed by address, which holds because exec returns
    // before this function does.
    CMethodConfirmDlg confirm(nullptr, m_pDeleted);
    confirm.SetConfirmData(method, totalBytes, &paths);
    // The look at the selection before it may have shown the busy pointer.
    const platform::NormalPointer pointer;
    // Only Accepted counts as yes; closing the dialog any other way declines.
    return confirm.exec() == QDialog::Accepted;
}

namespace {

std::unique_ptr<ProgressWindow> createProgressWindow(QWidget* owner, const QString& title,
                                                     WipeEngineLink* link, bool drive) {
    // A window of its own that stays above the owner, also when the owner is clicked.
    auto dialog = std::make_unique<CProgressDlg>(owner, drive);
    dialog->setWindowFlag(Qt::Dialog);
    dialog->SetEngine(link);
    dialog->SetTitle(title);
    dialog->SetMode(drive ? CProgressDlg::FreeSpaceWipe : CProgressDlg::FileWipe);
    if (!dialog->CreateModeless())
        return nullptr;
    // After release, the ProgressWindow deletes the dialog, or the owner does if it goes first.
    return std::make_unique<ProgressWindow>(dialog.release());
}

}  // namespace

std::unique_ptr<WipeProgressWindow> WipeHostWindows::CreateProgressWindow(const QString& title,
                                                                          WipeEngineLink* link) {
    // With no owner callback, the dialog has no parent.
    return createProgressWindow(m_frame.progressOwner ? m_frame.progressOwner() : nullptr, title,
                                link, false);
}

std::unique_ptr<DriveProgressWindow> WipeHostWindows::CreateDriveProgressWindow(
    const QString& title, WipeEngineLink* link) {
    return createProgressWindow(m_frame.progressOwner ? m_frame.progressOwner() : nullptr, title,
                                link, true);
}

void WipeHostWindows::ShowDriveCertificate(const ReportData& data, bool titleFlag) {
    // RunModal holds the worker until the certificate is closed.
    CReportDlg::RunModal(true, titleFlag, data);
}

void WipeHostWindows::ShowSummary(const WipeSummary& summary) {
    // Capturing by reference holds because CallOnGuiThread waits; the summary's paths are pointed
    // to rather than copied and stay valid for that wait.
    CallOnGuiThread([&summary] {
        CSpaceReportDlg report;
        report.SetReportData(summary.target, summary.method, summary.elapsedSeconds, summary.sizeKb,
                             &summary.paths);
        report.exec();
    });
}
