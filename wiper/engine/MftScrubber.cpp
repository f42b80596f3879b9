/*
 * Hands out CMftScrubber as the engine's MftScrubber.
 */
#include "wiper/engine/MftScrubber.h"

#include "wiper/engine/CMftScrubber.h"
#include "wiper/engine/DefaultScrubbers.h"

std::unique_ptr<MftScrubber> MakeMftScrubber() {
    return std::make_unique<CMftScrubber>();
}
