/*
 * Builds the dialog's own wipe engine from the given profile and session method.
 */
#include "wiper/app/CDriveSelectDlg.h"

#include "wiper/engine/CWipeEngine.h"

CDriveSelectDlg::CDriveSelectDlg(QWidget* parent, platform::Profile& profile,
                                 const SessionMethod& session, bool pickOnly)
    : CDialog(parent), m_pEngine(std::make_unique<CWipeEngine>(profile, session)) {
    (void)pickOnly;
}

// Defined here, where CWipeEngine is complete, so the unique_ptr can delete it.
CDriveSelectDlg::~CDriveSelectDlg() = default;
