#pragma once
// The log file of the wiping program: its name in the profile ("Log"/"fname"), choosing it,
// viewing it and clearing it. A relative name (the default "Ostrafel.log" among them) lies in
// the user's own log folder, never in the current folder. The log is only ever written by
// Clear, and never through a symbolic link. GUI thread.
#include <QDateTime>
#include <QString>

#include "wiper/engine/report/LogTimeText.h"
#include "wiper/engine/report/ReportText.h"

namespace platform {
class Profile;
}
class QWidget;

class CDeleteLog {
public:
    // Reads the name from the profile. The clock gives the time of Clear's header; the system's
    // local time unless given.
    explicit CDeleteLog(platform::Profile& profile, ReportClock clock = {});
    virtual ~CDeleteLog() = default;
    CDeleteLog(const CDeleteLog&) = delete;
    CDeleteLog& operator=(const CDeleteLog&) = delete;

    // Asks for the log's name in a save dialog; on OK the name (".log" added when it has no
    // extension) is stored in the profile and the file created empty when missing.
    void ChooseFile(QWidget* parent);
    // Shows the log (name from the profile) in the "Log Viewer".
    void ViewLog(QWidget* parent);
    // After Yes to the question, replaces the log's content by the header "Starting log at ...".
    // A log that cannot be written is reported, and nothing is written.
    void Clear(QWidget* parent);

    // The log's path: the stored name, a relative one in LogFolder().
    QString FileName() const;

private:
    platform::Profile& m_profile;
    ReportClock m_clock;
    QString m_strFileName;
};

// The profile's default log name.
inline constexpr char kDefaultLogName[] = "Ostrafel.log";

// The user's log folder, ending in '/': "$XDG_STATE_HOME/tembrixskarvel" (an absolute
// XDG_STATE_HOME only) or "~/.local/state/tembrixskarvel", made owner-only when missing. Empty
// when it cannot be made or is not a plain folder of this user.
QString LogFolder();
