#pragma once
// Raw sector access to drive letters (1 = A ... 26 = Z) on both platform families.

#include "recovery/engine/DriveGeometry.h"

#include <cstddef>
#include <cstdint>
#include <span>

// The transfer buffer every read of the newer family goes through, and the largest piece one
// read request asks for.
inline constexpr std::size_t kLdiskioTransferBufferSize = 2048000;
inline constexpr std::uint32_t kLdiskioMaxSectorsPerRead = 1000;

// Reads count sectors from firstSector into dest, which must hold count × sector size bytes
// (false when it is shorter).
bool ReadLogicalSectors(int letterNumber, std::uint64_t firstSector, std::uint16_t count,
                        std::span<std::uint8_t> dest);
// False when the letter is not usable (and is then not listed).
bool GetLogicalDriveGeometry(int letterNumber, DriveGeometry& geometry);

// Unit initialisation and exit, called once by the program (and by tests around each case).
void LdiskioInitialize();
void LdiskioFinalize();
