#pragma once
// Whether a medium may be erased now: asked right before the erase opens it, from a fresh look
// at the block catalogue. Refused: a device the list did not find, one that is no longer a
// medium of the list, the start-up disk and its partitions, and a medium in use
// (platform/devices/MediumUse.h: mounted, served by a FUSE daemon, its image mounted, a dm or md
// device built on it, or held open by another program), naming who uses it.
//
// Any thread (it reads the machine only; the GUI runs it off its own thread).

#include "mac/engine/GStorageDevice.h"
#include "platform/devices/BlockCatalogue.h"

#include <string>

namespace mac {

// Why the device must not be erased, in English words naming it; empty when it may.
std::string eraseRefusal(const GStorageDevice& device, const platform::CatalogueRoots& roots);

}  // namespace mac
