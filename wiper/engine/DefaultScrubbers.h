#pragma once
// The scrubbers a wipe uses unless a test gives its own: the FAT directory-entry scrubber and the
// free-MFT-record scrubber.

#include <memory>

#include "wiper/engine/fat/FatScrubber.h"
#include "wiper/engine/ntfs/MftScrubber.h"

std::unique_ptr<FatScrubber> MakeFatScrubber();
std::unique_ptr<MftScrubber> MakeMftScrubber();
