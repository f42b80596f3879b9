#pragma once
// The text of a duration in whole seconds, string 61488 "%u hrs %u mins %u secs" (hours are
// not cut at a day). Any thread.

#include <QString>
#include <cstdint>

QString DurationText(std::uint32_t seconds);
