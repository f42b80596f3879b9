#pragma once
// Where the frame's bars are and whether they show, filed in the profile under a name
// ("LeftBarState", "BottomBarState"): a section "<name>-Summary" with the number of records
// ("Bars") and one section "<name>-Bar<n>" per bar with its id ("BarID"), "Visible", the dock
// bar that holds it ("Docking": 59419 top, 59420 left, 59421 right, 59422 bottom, 0 floating)
// and, floating, its position ("FloatX", "FloatY").
//
// GUI thread (the profile's rule).
#include <QPoint>
#include <QString>
#include <set>
#include <vector>

namespace platform {
class Profile;
}

struct BarRecord {
    int id = 0;
    bool visible = true;
    int docking = 0;
    QPoint floatPos;
    bool operator==(const BarRecord&) const = default;
};

// More records than this are a damaged profile, never a state of ours.
inline constexpr int kMaxBarRecords = 64;

// False when the profile cannot be written.
bool SaveBarRecords(platform::Profile& profile, const QString& name,
                    const std::vector<BarRecord>& records);
// The stored records; none when nothing is stored.
std::vector<BarRecord> LoadBarRecords(platform::Profile& profile, const QString& name);
// True when nothing is stored, or when every stored record names a bar of barIds (an id above
// 0xFFFF counts by its low 16 bits) and a dock bar the frame has; false also for a count of
// records outside 0 to kMaxBarRecords.
bool VerifyBarState(platform::Profile& profile, const QString& name, const std::set<int>& barIds);
