#pragma once
// Byte layouts of the packets exchanged with the older family's services (all little-endian,
// packed). Offsets are written and read through platform/base/ByteOrder.h, never by casting.

#include <cstddef>
#include <cstdint>

namespace platform::win9x {

// Absolute-read packet of INT 25h and INT 21h 7305h: first sector, sector count, transfer address.
struct AbsoluteReadPacket {
    static constexpr std::size_t kSize = 10;
    static constexpr std::size_t kFirstSector = 0;  // u32
    static constexpr std::size_t kCount = 4;        // u16
    static constexpr std::size_t kAddress = 6;      // u32
};

// DOS device-parameter block of INT 21h 440Dh minor code 60h: the block header, the BIOS
// parameter block from offset 7, then six reserved bytes.
struct DeviceParameterBlock {
    static constexpr std::size_t kSize = 38;
    static constexpr std::size_t kAnsweredSize = 32;  // what the service fills (through the BPB)
    static constexpr std::size_t kSpecialFunctions = 0;
    static constexpr std::size_t kDeviceType = 1;
    static constexpr std::size_t kAttributes = 2;  // u16, bit 0: not removable
    static constexpr std::size_t kCylinders = 4;   // u16
    static constexpr std::size_t kMediaType = 6;
    static constexpr std::size_t kBytesPerSector = 7;  // u16
    static constexpr std::size_t kSectorsPerCluster = 9;
    static constexpr std::size_t kReservedSectors = 10;  // u16
    static constexpr std::size_t kFatCount = 12;
    static constexpr std::size_t kRootEntries = 13;  // u16
    static constexpr std::size_t kSectors16 = 15;    // u16, 0 when the count needs 32 bits
    static constexpr std::size_t kMediaDescriptor = 17;
    static constexpr std::size_t kFatSectors = 18;       // u16
    static constexpr std::size_t kSectorsPerTrack = 20;  // u16
    static constexpr std::size_t kHeads = 22;            // u16
    static constexpr std::size_t kHiddenSectors = 24;    // u32
    static constexpr std::size_t kSectors32 = 28;        // u32

    static constexpr std::uint16_t kNotRemovable = 1;
};

// Device types of the device-parameter block.
enum : std::uint8_t {
    kDevice360K = 0,
    kDevice1200K = 1,
    kDevice720K = 2,
    kDevice8InchSingle = 3,
    kDevice8InchDouble = 4,
    kDeviceFixed = 5,
    kDeviceTape = 6,
    kDevice1440K = 7,
    kDeviceOptical = 8,
    kDevice2880K = 9,
};

// INT2F.VXD read request: drive index (0 = A), sector, count, destination address.
struct CdReadRequest {
    static constexpr std::size_t kSize = 10;
    static constexpr std::size_t kDrive = 0;
    static constexpr std::size_t kSector = 1;   // u32
    static constexpr std::size_t kCount = 5;    // u8
    static constexpr std::size_t kAddress = 6;  // u32
    static constexpr std::uint32_t kSectorSize = 2048;
};
// INT2F.VXD volume-size answer: sectors (u32) and one further byte.
inline constexpr std::size_t kCdVolumeSizeAnswer = 5;

// INT13EXT.VXD request: drive number, sector, count, address, one reserved byte.
struct Int13ExtRequest {
    static constexpr std::size_t kSize = 11;
    static constexpr std::size_t kDrive = 0;
    static constexpr std::size_t kSector = 1;   // u32
    static constexpr std::size_t kCount = 5;    // u8
    static constexpr std::size_t kAddress = 6;  // u32
    static constexpr std::uint32_t kSectorSize = 512;
};

// BIOS extended drive-parameter block (INT 13h function 48h).
struct ExtendedDriveParameters {
    static constexpr std::size_t kSize = 30;
    static constexpr std::size_t kMinimumSize = 26;      // without the configuration pointer
    static constexpr std::size_t kBufferSize = 0;        // u16: set by the caller, answered size
    static constexpr std::size_t kFlags = 2;             // u16
    static constexpr std::size_t kCylinders = 4;         // u32
    static constexpr std::size_t kHeads = 8;             // u32
    static constexpr std::size_t kSectorsPerTrack = 12;  // u32
    static constexpr std::size_t kTotalSectors = 16;     // u64
    static constexpr std::size_t kBytesPerSector = 24;   // u16
    static constexpr std::size_t kConfiguration = 26;    // u32 pointer, FFFFFFFFh when absent

    static constexpr std::uint16_t kGeometryValid = 1u << 1;
    static constexpr std::uint16_t kRemovable = 1u << 2;
};

}  // namespace platform::win9x
