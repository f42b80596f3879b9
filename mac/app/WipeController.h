#pragma once
// The erase window's controller: shows the chosen medium, asks for confirmation and overwrites
// the whole medium with zeros, one run of sectors per turn of the window's modal session, with
// retries and a progress bar. The application controller creates it at start and shows it for
// each erase. Main thread only.
//
// Before anything is written the medium is looked up again in the block catalogue: a mounted
// medium, the start-up disk, a device the list did not find and a loop device whose image is
// mounted are refused with the reason. That look is the first step of the erase's modal
// session: it runs on a thread of its own and hands its answer back into the session, while the
// window stays live; Cancel meanwhile ends the erase before anything is opened. The device is
// opened write-only and exclusively (the system refuses it while mounted); after the last run every
// written sector is flushed to the medium, and sectors that could not be written, or a flush that
// failed, are reported.

#include "mac/app/WipeWindow.h"
#include "mac/engine/EraseRefusal.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>

class KEPController;
class OptionsController;
class QEventLoop;
namespace mac {
class GStorageDevice;
class EraseRun;
}  // namespace mac

class WipeController {
public:
    // Builds and translates the window; keeps the controller and its options controller.
    explicit WipeController(KEPController* control);
    ~WipeController();
    WipeController(const WipeController&) = delete;
    WipeController& operator=(const WipeController&) = delete;

    // Shows the erase window for the application controller's current device.
    void show();
    // Confirms and erases the device shown; returns when the erase has ended (or was refused or
    // declined). Does nothing while an erase runs.
    void WipeClick();
    // Ends a running erase after its current run, hides the window and shows the start window.
    void cancelClick();
    // "Error writing to media"; detail (the system's reason) follows the message when given.
    void showWriteErrorAlert(const QString& detail = {});

    bool isWiping() const { return bWiping; }
    WipeWindow* window() const { return window_.get(); }

    KEPController* KEPControl;

private:
    std::shared_ptr<mac::GStorageDevice> dev;
    OptionsController* optionsWindow;
    std::unique_ptr<WipeWindow> window_;
    bool bWiping = false;
    QEventLoop* session_ = nullptr;  // the modal session of the running erase
    bool stopRequested_ = false;

    // How the erase ended, in the window (and in a box when it was cancelled).
    void showEnd(const mac::EraseRun& run, bool flushed);
    // Sectors left as they were and a failed flush (its reason; empty when it worked).
    void reportIncomplete(const mac::EraseRun& run, const QString& flushError);
};
