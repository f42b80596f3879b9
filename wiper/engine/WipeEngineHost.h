#pragma once
// What the deletion engine needs of the windows around it: the Output panel, the browser, and
// the dialogs a wipe shows. Implemented by the wiping program's windows; tests give a fake.
//
// Threads: see each operation.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "wiper/engine/report/ReportText.h"

class CWipeMethod;
class DriveProgressWindow;
class WipeEngineLink;
class WipeProgressWindow;

// What the summary of a finished file wipe shows (and hands to the certificate).
struct WipeSummary {
    QString target;  // the mount point of the volume of the first path, with a final "/"
    QString method;  // name of the method
    std::uint32_t elapsedSeconds = 0;
    std::uint32_t sizeKb = 0;  // total size of the selection in KB
    QStringList paths;         // every file and folder destroyed
};

class WipeEngineHost {
public:
    virtual ~WipeEngineHost() = default;
    // One line in the Output panel; any thread (the implementation posts to the GUI thread).
    virtual void ShowOutputLine(const QString& line) = 0;
    // Relists the browser window the wipe was started from; any thread.
    virtual void RefreshBrowser() = 0;
    // Enables or disables the commands that start a wipe; any thread.
    virtual void EnableWipeCommands(bool enable) = 0;

    // Asks the user to confirm the method and the list of everything the wipe destroys (the
    // list is shown while it still exists); true on OK. GUI thread, modal.
    virtual bool ConfirmDelete(const CWipeMethod& method, std::uint64_t totalBytes,
                               const QStringList& paths) = 0;
    // Creates and shows the progress window of a file wipe titled with the method's name, whose
    // Cancel reaches the engine through link; null when the window cannot be created. GUI thread.
    virtual std::unique_ptr<WipeProgressWindow> CreateProgressWindow(const QString& title,
                                                                     WipeEngineLink* link) = 0;
    // Shows the summary of a finished wipe, from which the certificate opens, and returns once
    // the user closed it; the worker thread (the implementation runs it on the GUI thread).
    virtual void ShowSummary(const WipeSummary& summary) = 0;

    // Creates and shows the progress window of a free-space wipe (the pass line hidden), titled
    // with the text given, whose Cancel reaches the free-space worker through link; null when
    // the window cannot be created (then the wipe does not start). GUI thread. A host without
    // such a window gives null.
    virtual std::unique_ptr<DriveProgressWindow> CreateDriveProgressWindow(const QString& title,
                                                                           WipeEngineLink* link);
    // Shows the certificate of a finished free-space or drive wipe (no size, no paths) and
    // returns once the user closed it; titleFlag chooses the drive-wipe title over the
    // free-space title. The worker thread (the implementation runs it on the GUI thread). A host
    // without windows shows nothing.
    virtual void ShowDriveCertificate(const ReportData& data, bool titleFlag);
};
