#pragma once
// The total size in bytes of the volume that holds a target (a drive or a path on it). Any
// thread.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// Nothing when the volume cannot be asked.
using VolumeCapacityQuery = std::function<std::optional<std::uint64_t>(const QString& target)>;

// Asks the file system that holds target.
std::optional<std::uint64_t> VolumeTotalBytes(const QString& target);
