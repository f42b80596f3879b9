#pragma once
// The recovery program's size caps of a found file whose end comes from the next hit or the end
// of the device, by scan mode. Carving takes them as its defaults; a program with other caps
// passes its own.

#include <cstdint>

inline constexpr std::int64_t kPhotoSizeCap = 52'428'800;   // 50 MiB
inline constexpr std::int64_t kVideoSizeCap = 524'288'000;  // 500 MiB
inline constexpr std::int64_t kFileSizeCap = 104'857'600;   // 100 MiB
