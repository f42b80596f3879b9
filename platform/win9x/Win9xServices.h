#pragma once
// The older family's device services as the sector-access units call them: virtual devices
// opened by name (VWIN32, the CD-ROM helper INT2F.VXD, the BIOS-extensions helper INT13EXT.VXD)
// and one device request call with input and output bytes. The requests are the packets the
// units lay out byte for byte; Win9xStandIn decodes and answers them from the device namespace,
// tests install a recording fake instead.
//
// Threads: GUI thread only, as the sector-access units that call it; installing services
// (setWin9xServices, ScopedWin9xServices) is for tests, before the code under test runs.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

using VxdHandle = std::int64_t;
inline constexpr VxdHandle kNoVxdHandle = -1;

// Control codes of VWIN32.
enum : std::uint32_t {
    kVwin32DosIoctl = 1,   // INT 21h function 4400h..44FFh (generic IOCTL)
    kVwin32Int25 = 2,      // INT 25h absolute disk read
    kVwin32Int13 = 4,      // BIOS INT 13h
    kVwin32DriveInfo = 6,  // INT 21h function 73xxh (7305h extended absolute read)
};
// Control codes of INT2F.VXD.
enum : std::uint32_t { kInt2fIsCdRom = 1, kInt2fReadSector = 2, kInt2fVolumeSize = 3 };
// Control codes of INT13EXT.VXD.
enum : std::uint32_t { kInt13ExtReadSector = 2, kInt13ExtDriveParameters = 4 };

// The register block exchanged with VWIN32: seven 32-bit little-endian values in this order.
struct Win9xRegisters {
    static constexpr std::size_t kSize = 28;
    static constexpr std::uint32_t kCarry = 1;  // bit 0 of flags

    std::uint32_t ebx = 0;
    std::uint32_t edx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t eax = 0;
    std::uint32_t edi = 0;
    std::uint32_t esi = 0;
    std::uint32_t flags = 0;

    bool carry() const { return (flags & kCarry) != 0; }
    std::array<std::uint8_t, kSize> toBytes() const;
    // nullopt when fewer than 28 bytes are given.
    static std::optional<Win9xRegisters> fromBytes(std::span<const std::uint8_t> bytes);
};

class Win9xServices {
public:
    virtual ~Win9xServices() = default;
    // Opens a virtual device by its device name ("\\.\vwin32", "\\.\INT2F.VXD") or by the path
    // of its driver file, with no access rights, no sharing and delete-on-close.
    // kNoVxdHandle when nothing answers to the name.
    virtual VxdHandle openDevice(const std::string& name) = 0;
    virtual void closeDevice(VxdHandle handle) = 0;
    // Unloads a dynamically loaded driver by deleting its module name ("\\.\INT13EXT").
    virtual bool deleteDevice(const std::string& name) = 0;
    // One device request: the input bytes go to the device, the output bytes come back and
    // bytesReturned tells how many of them were written. False when the request failed.
    virtual bool deviceIoControl(VxdHandle handle, std::uint32_t code,
                                 std::span<const std::uint8_t> input,
                                 std::span<std::uint8_t> output, std::uint32_t& bytesReturned) = 0;
};

// The services in force: the stand-in unless a test installed another.
Win9xServices& win9xServices();
// Installs services (not owned) and returns the previous ones; nullptr restores the stand-in.
Win9xServices* setWin9xServices(Win9xServices* services);
// The process-wide stand-in.
Win9xServices& standInWin9xServices();

class ScopedWin9xServices {
public:
    explicit ScopedWin9xServices(Win9xServices& services)
        : previous_(setWin9xServices(&services)) {}
    ~ScopedWin9xServices() { setWin9xServices(previous_); }
    ScopedWin9xServices(const ScopedWin9xServices&) = delete;
    ScopedWin9xServices& operator=(const ScopedWin9xServices&) = delete;

private:
    Win9xServices* previous_;
};

}  // namespace platform
