#include "wiper/app/dialogs/CDialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>

void CDialog::showEvent(QShowEvent* event) {
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
        FitTitle();
    }
    QDialog::showEvent(event);
}

void CDialog::FitTitle() {
    // Room for the whole title beside the title bar's buttons, as a message box makes it.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    const int needed = metrics.horizontalAdvance(windowTitle()) + kTitleBarButtons;
    if (windowTitle().isEmpty() || width() >= needed)
        return;
    if (minimumWidth() == maximumWidth())
        setFixedWidth(needed);
    else
        setMinimumWidth(std::max(minimumWidth(), needed));
    resize(std::max(width(), needed), height());
}
