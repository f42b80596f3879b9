#pragma once
// The windows a wipe reports to: the frame's Output panel, the browser the wipe was started
// from, the confirmation, the progress window and the summary (from which the certificate
// opens) of a file wipe; the progress window (pass line hidden, Cancel reaching the free-space
// worker) and the certificate of a free-space or drive wipe. The frame's operations come in as
// callbacks, so that the host works over any frame.
//
// Threads: made on the GUI thread. Output lines, refreshes and the commands' state may come
// from the worker: they are posted to the GUI thread in the order they come (never waiting);
// the summary and the drive certificate are run there with a blocking call.

#include <QStringList>
#include <functional>
#include <memory>

#include "wiper/engine/WipeEngineHost.h"

class CMainFrame;
class QWidget;
class DeletedFilesRegister;

// What the frame does for a wipe; every callback runs on the GUI thread; an empty one is skipped.
struct WipeFrameCallbacks {
    // The window the progress window stays above; none: it stands alone.
    std::function<QWidget*()> progressOwner;
    std::function<void(const QString& line)> addOutputLine;
    std::function<void()> refreshView;
    std::function<void(bool enable)> enableWipeCommands;
};

class WipeHostWindows : public WipeEngineHost {
public:
    // deleted receives the list the confirmation shows (none when null); not owned.
    explicit WipeHostWindows(WipeFrameCallbacks frame, DeletedFilesRegister* deleted = nullptr);

    // Over the frame's Output panel and the browser window active now (taken at this moment, as
    // the wipe belongs to it); a window closed meanwhile is left alone.
    static std::unique_ptr<WipeHostWindows> ForFrame(CMainFrame* frame,
                                                     DeletedFilesRegister* deleted = nullptr);

    void ShowOutputLine(const QString& line) override;
    void RefreshBrowser() override;
    void EnableWipeCommands(bool enable) override;
    bool ConfirmDelete(const CWipeMethod& method, std::uint64_t totalBytes,
                       const QStringList& paths) override;
    std::unique_ptr<WipeProgressWindow> CreateProgressWindow(const QString& title,
                                                             WipeEngineLink* link) override;
    void ShowSummary(const WipeSummary& summary) override;
    std::unique_ptr<DriveProgressWindow> CreateDriveProgressWindow(const QString& title,
                                                                   WipeEngineLink* link) override;
    void ShowDriveCertificate(const ReportData& data, bool titleFlag) override;

private:
    WipeFrameCallbacks m_frame;
    DeletedFilesRegister* m_pDeleted;
};
