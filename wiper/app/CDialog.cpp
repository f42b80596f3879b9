/*
 * Runs OnInitDialog on the first show only, before QDialog's own handling.
 */
#include "wiper/app/CDialog.h"

void CDialog::showEvent(QShowEvent* event) {
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}
