#pragma once
// The write-speed figure behind every time estimate: milliseconds to write 1 MB. Taken from the
// profile ("Delete Time"/"Time") when a measurement is stored; otherwise measured once by timing
// a 1 MB write-through write of the probe file "Dvntest123" in a private folder of this user
// (never a shared folder, never through a symbolic link), then stored.
//
// Threads: the GUI thread, while no wipe runs (the probe uses the process-wide pass buffer).

#include <QString>

namespace platform {
class Profile;
}

inline constexpr const char* kProbeFileName = "Dvntest123";

// What the probe did; the figure in force is CWipeMethod::GetWriteTime() afterwards.
enum class WriteSpeedSource {
    Stored,      // the stored figure was loaded
    Measured,    // measured, given to the methods and stored (0 ms is stored as 0)
    NotMeasured  // no folder, the probe could not be written or another wipe holds the buffer:
                 // the figure in force and the profile are unchanged
};

// probeFolder: the private folder for the probe file (created owner-only when missing).
WriteSpeedSource MeasureWriteSpeed(platform::Profile& profile, const QString& probeFolder);
