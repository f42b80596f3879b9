#include "wiper/engine/WipeEngineHost.h"

#include "wiper/engine/DriveProgressWindow.h"

// Defaults for a host without drive windows: no progress window, so the free-space wipe does not
// start, and no certificate.
std::unique_ptr<DriveProgressWindow> WipeEngineHost::CreateDriveProgressWindow(const QString&,
                                                                               WipeEngineLink*) {
    return nullptr;
}

void WipeEngineHost::ShowDriveCertificate(const ReportData&, bool) {}
