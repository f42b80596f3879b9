#pragma once
// "Log Viewer": the log file shown read-only below the header "Entry Log Details", with
// "Clear Log" and "&Close". A log that cannot be read is reported and the header stays.
// GUI thread.
#include <QString>

#include "wiper/app/dialogs/CDialog.h"
#include "wiper/engine/report/ReportText.h"

namespace platform {
class Profile;
}
class QTextEdit;

class CLogViewerDlg : public CDialog {
public:
    // The profile and clock serve "Clear Log", which clears the log named in the profile.
    CLogViewerDlg(const QString& fileName, QWidget* parent, platform::Profile& profile,
                  ReportClock clock = {});

    // The text control (id 1016).
    QTextEdit* text() const { return m_text; }

protected:
    void OnInitDialog() override;

private:
    void OnClearLog();
    // Replaces the control's text by the log's; a log that cannot be read is reported.
    void StreamLog();

    QString m_strHeader;
    QString m_strFileName;
    platform::Profile& m_profile;
    ReportClock m_clock;
    QTextEdit* m_text;
};
