#pragma once
// The log file of the wiping program: its name in the profile, the viewer and Clear.
// GUI thread.
#include <QString>

namespace platform {
class Profile;
}
class QWidget;

class CDeleteLog {
public:
    explicit CDeleteLog(platform::Profile& profile) : m_profile(profile) {}
    void ChooseFile(QWidget* /*parent*/) {}
    void ViewLog(QWidget* /*parent*/) {}
    void Clear(QWidget* /*parent*/) {}

private:
    platform::Profile& m_profile;
};
