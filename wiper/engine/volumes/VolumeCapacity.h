#pragma once
// The total size in bytes of the volume that holds a target (a drive or a path on it). Any
// thread.

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Nothing when the volume cannot be asked.
using VolumeCapacityQuery = std::function<std::optional<std::uint64_t>(const QString& target)>;

// Asks the file system that holds target. A file system that tells no sizes at all (fusefat on
// FAT32 reports 0 blocks) is measured by its medium instead (VolumeMediumBytes).
std::optional<std::uint64_t> VolumeTotalBytes(const QString& target);

// The bytes of the medium (device node or image file) of the removable volume that holds target;
// nothing when target lies on no removable volume or the medium cannot be asked.
std::optional<std::uint64_t> VolumeMediumBytes(const QString& target);

// The bytes of a medium (an image file or a block device); nothing when it cannot be asked.
std::optional<std::uint64_t> MediumBytesOf(const std::string& source);
