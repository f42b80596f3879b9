#pragma once
// Raw 512-byte sector access to physical drives: 0 and 1 the floppies, 128 + n drive n.

#include "recovery/engine/DriveGeometry.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kPdiskioTransferBufferSize = 262144;
// The largest piece one read of the newer family asks for.
inline constexpr std::size_t kPdiskioMaxReadBytes = 65536;
inline constexpr std::uint32_t kPdiskioSectorSize = 512;

bool ReadPhysicalSectors(int driveNumber, std::uint64_t firstSector, std::uint32_t count,
                         std::span<std::uint8_t> dest);
bool GetPhysicalDriveGeometry(int driveNumber, DriveGeometry& geometry);

void PdiskioInitialize();
void PdiskioFinalize();
