#pragma once
// Whether a medium may be erased now: asked right before the erase opens it, from a fresh look
// at the block catalogue. Refused: a device the list did not find, one that is no longer a
// medium of the list, the start-up disk and its partitions, a mounted medium (a whole disk
// with a mounted partition too), one a dm or md device is built on, and a loop device whose
// image file is mounted (as a FUSE mount of the image names it).
//
// Main thread only.

#include "mac/engine/GStorageDevice.h"
#include "platform/devices/BlockCatalogue.h"

#include <string>

namespace mac {

// Why the device must not be erased, in English words naming it; empty when it may.
std::string eraseRefusal(const GStorageDevice& device, const platform::CatalogueRoots& roots);

}  // namespace mac
