#pragma once
// "Drive Selection" (dialog 157): the removable volume to wipe whole. Mode 1 (Wipe Drive)
// quick-formats it and then wipes its free space; mode 0 wipes its free space only. The dialog
// owns the engine it hands the wipe to.
//
// Threads: GUI thread.

#include <memory>

#include "wiper/app/CDialog.h"

class CWipeEngine;
struct SessionMethod;
namespace platform {
class Profile;
}

class CDriveSelectDlg : public CDialog {
public:
    static constexpr int kTemplateId = 157;

    // Creates the engine of the wipe from the program's profile and this run's method choice.
    CDriveSelectDlg(QWidget* parent, platform::Profile& profile, const SessionMethod& session,
                    bool pickOnly = false);
    ~CDriveSelectDlg() override;

    void SetMode(int mode) { m_nMode = mode; }
    int IsWipeDrive() const { return m_nMode; }

private:
    int m_nMode = 0;
    std::unique_ptr<CWipeEngine> m_pEngine;
};
