#pragma once
// The progress window of a file wipe as the engine drives it: what the overwrite methods report
// (WipeProgress), the bar's range, the count line, the Cancel button and the end of the window.
// The engine owns it and destroys it on the GUI thread.
//
// Threads: every operation may be called from the wipe's worker; the window's implementation
// reaches the GUI thread itself.

#include <QString>
#include <cstdint>

#include "wiper/engine/passes/WipeProgress.h"

class WipeProgressWindow : public WipeProgress {
public:
    // Range of the bar in bytes.
    virtual void SetByteRange(std::uint64_t bytes) = 0;
    // The line "File Deleted : n/m".
    virtual void SetCountText(const QString& text) = 0;
    // Cancel on or off; off while the worker is in a part that must not be broken off.
    virtual void EnableCancel(bool enable) = 0;
    // Ends (hides) the window; the object stays for a later wipe of the same engine.
    virtual void EndDialog() = 0;
};
