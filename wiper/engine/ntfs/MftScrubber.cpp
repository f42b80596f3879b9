/*
 * Hands out the program's MFT scrubber as a CMftScrubber.
 */
#include "wiper/engine/ntfs/MftScrubber.h"

#include "wiper/engine/DefaultScrubbers.h"
#include "wiper/engine/ntfs/CMftScrubber.h"

std::unique_ptr<MftScrubber> MakeMftScrubber() {
    return std::make_unique<CMftScrubber>();
}
