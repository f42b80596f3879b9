/*
 * Checks that DurationText splits seconds into hours, minutes and seconds, with hours never folded
 * into days.
 */
#include <gtest/gtest.h>

#include "wiper/engine/DurationText.h"

namespace {

TEST(DurationText, SplitsSecondsIntoHoursMinutesAndSeconds) {
    // For 4294967295: dividing by 3600 gives 1193046 hours with 1695 seconds left, which is 28
    // minutes and 15 seconds.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "0 hrs 0 mins 0 secs"},
        {59, "0 hrs 0 mins 59 secs"},
        {3725, "1 hrs 2 mins 5 secs"},
        {90061, "25 hrs 1 mins 1 secs"},  // hours go on past a day
        {4294967295u, "1193046 hrs 28 mins 15 secs"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(DurationText(seconds), QString::fromLatin1(text)) << seconds;
}

}  // namespace
