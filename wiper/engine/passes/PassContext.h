#pragma once
// What the passes of one wipe are given besides the file: where progress goes, the checkpoint
// before every block, file or drive mode, and the clock whose whole seconds seed the random
// generator.

#include <QString>
#include <cstdint>
#include <functional>

#include "wiper/engine/passes/WipeGate.h"
#include "wiper/engine/passes/WipeProgress.h"

// The current time in whole seconds.
using SecondsClock = std::function<std::uint64_t()>;

// The system's wall clock in whole seconds since 1970.
std::uint64_t systemSeconds();

struct PassContext {
    WipeProgress* progress = nullptr;  // none: nothing is reported
    WipeGate* gate = nullptr;          // none: the wipe always goes on
    bool driveMode = false;            // status texts name the volume (driveName), not the file
    SecondsClock seconds = systemSeconds;
    QString driveName = {};  // the volume's mount point, for drive mode
};
