#pragma once
// The progress window of a free-space wipe as the engine drives it: besides what a file wipe's
// window does, the bar is reset and given a range of steps while the fill files are deleted, and
// controls of the window are shown or hidden by their ids once the fill is over.
//
// Threads: as WipeProgressWindow: every operation may be called from the wipe's worker.

#include <cstdint>

#include "wiper/engine/WipeProgressWindow.h"

class DriveProgressWindow : public WipeProgressWindow {
public:
    // Bar position 0.
    virtual void ResetPosition() = 0;
    // Bar range 0 to steps (counted in fill files).
    virtual void SetStepRange(std::uint64_t steps) = 0;
    // Bar position in steps.
    virtual void SetPosition(std::uint64_t position) = 0;
    // Shows or hides the control with the id, when the window has it.
    virtual void ShowControl(int id, bool show) = 0;
};
