#pragma once
// The mounted removable volumes for the windows: platform::RemovableVolumes::current() looked at
// on a thread of its own while the windows are painted and the program's own events served (a
// look at the machine's mounts and processes may take a moment). The user's input waits for it,
// so that nothing starts meanwhile. While a wipe runs (its worker changes the windows through
// posted calls), inside another such wait, and on any other thread, it looks directly.
//
// Any thread.

#include "platform/devices/RemovableVolumes.h"

// The volumes now; none when the program quits before the look has ended.
platform::RemovableVolumes ListRemovableVolumes();
