/*
 * Splits whole seconds into hours, minutes and seconds for the duration string; 3725 gives 1, 2
 * and 5.
 */
#include "wiper/engine/DurationText.h"

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

QString DurationText(std::uint32_t seconds) {
    const unsigned hours = seconds / 3600;
    const unsigned minutes = (seconds / 60) % 60;
    const unsigned rest = seconds % 60;
    return skarvel::FormatResString(skarvel::res::IDS_DURATION, {hours, minutes, rest});
}
