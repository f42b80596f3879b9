#pragma once
// "Log Viewer": the log file shown read-only below the header "Entry Log Details", with
// "Clear Log" and "&Close". A log that cannot be read is reported and the header stays.
// GUI thread.
#include <QDialog>
#include <QString>

#include "wiper/engine/ReportText.h"

namespace platform {
class Profile;
}
class QTextEdit;

class CLogViewerDlg : public QDialog {
public:
    // The profile and clock serve "Clear Log", which clears the log named in the profile.
    CLogViewerDlg(const QString& fileName, QWidget* parent, platform::Profile& profile,
                  ReportClock clock = {});

    // The text control (id 1016).
    QTextEdit* text() const { return m_text; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void OnClearLog();
    // Replaces the control's text by the log's; a log that cannot be read is reported.
    void StreamLog();

    QString m_strHeader;
    QString m_strFileName;
    platform::Profile& m_profile;
    ReportClock m_clock;
    QTextEdit* m_text;
    bool m_initialised = false;
};
