#pragma once
// What the newer family of both sector-access units (drive letters and physical drives) does
// alike: a device's geometry as the device list keeps it, and reads through the one transfer
// buffer.

#include "recovery/engine/DriveGeometry.h"

#include "platform/base/AlignedBuffer.h"
#include "platform/devices/RawHandle.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The disk's geometry into g: cylinders, heads, sectors per track and sector size, the sector
// count they make, and the media kind of its media type (0 unknown, 11 removable, 12 fixed, the
// types up to 22 floppy formats; anything above keeps the kind unknown).
void applyDiskGeometry(const platform::DiskGeometry& disk, DriveGeometry& g);

// Reads dest.size() bytes at offset through buffer, in pieces of at most piece bytes; false
// unless every piece is read whole.
bool readThroughBuffer(platform::RawHandle& handle, platform::AlignedBuffer& buffer,
                       std::uint64_t offset, std::span<std::uint8_t> dest, std::size_t piece);
