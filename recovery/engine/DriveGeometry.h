#pragma once
// The geometry record both sector-access units fill for the device list.

#include <cstdint>

// mediaKind: 0 unknown, 1 floppy, 2 removable, 3 fixed, 4 CD.
enum : std::int16_t {
    kGeoUnknown = 0,
    kGeoFloppy = 1,
    kGeoRemovable = 2,
    kGeoFixed = 3,
    kGeoCdRom = 4
};

struct DriveGeometry {
    std::int16_t mediaKind = kGeoUnknown;
    std::int16_t removable = 0;  // bit 0 set for removable media
    std::uint32_t cylinders = 0;
    std::uint32_t heads = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t bytesPerSector = 0;
    std::uint64_t totalSectors = 0;  // 64-bit: media beyond 2 TiB keep their true size
};
