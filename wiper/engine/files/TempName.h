#pragma once
// The names a file wipe gives the files and folders it is about to delete where the volume is
// not FAT: "Qu" + six base-32 digits + ".elm", twelve characters in 8.3 form. Digit k (written
// left to right, k = 0 to 5) is bits 5k to 5k+4 of the counter, "0" to "9" then "a" to "v"; the
// lowest five bits come first. The free-MFT-record scrubber recognises them by IsTempName.

#include <QString>
#include <cstdint>

// The counter wraps to 0 when it reaches this.
inline constexpr std::uint32_t kTempCounterLimit = 1u << 30;

// The temporary name (without folder) for the counter.
QString MakeTempName(std::uint32_t counter);

// The counter after one more successful rename.
std::uint32_t NextTempCounter(std::uint32_t counter);

// True when the name (without folder) has exactly 12 characters and begins with "Qu" or ends
// with ".elm" (exact case).
bool IsTempName(const QString& name);
