// Raw 512-byte sector access to physical drives by BIOS-style numbers: 0 and 1 the floppies,
// 128 + n physical drive n.
//
// The newer family opens the drive as a device and reads it through one transfer buffer; the
// older family asks the helper driver INT13EXT.VXD for sectors and drive parameters and asks
// VWIN32's BIOS disk service for floppy parameters and drive resets.

#include "recovery/engine/pdiskio.h"

#include "recovery/engine/NtDiskAccess.h"

#include "platform/base/AlignedBuffer.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/OsVersion.h"
#include "platform/base/ProgramPaths.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceNamespace.h"
#include "platform/win9x/LinearAddressSpace.h"
#include "platform/win9x/VxdDevice.h"
#include "platform/win9x/Win9xLayouts.h"
#include "platform/win9x/Win9xServices.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

namespace {
using platform::VxdDevice;
using platform::Win9xRegisters;
namespace win9x = platform::win9x;

struct PdiskioState {
    bool isNT = true;
    VxdDevice int13ext;
    // The one drive kept open on the newer family, with its number.
    std::unique_ptr<platform::RawHandle> drive;
    int driveNumber = -1;
    platform::AlignedBuffer buffer;
    platform::LentRegion lentBuffer;  // the buffer's address for INT13EXT.VXD
};

// Never destroyed: handles are given back by PdiskioFinalize.
PdiskioState& state() {
    static auto* s = new PdiskioState;
    return *s;
}

bool isFloppyNumber(int number) {
    return number == 0 || number == 1;
}
bool isDiskNumber(int number) {
    return number >= 128 && number <= 255;
}

// The device name of a drive number; none for 2 to 127 and numbers out of range.
std::optional<std::string> deviceName(int number) {
    if (isDiskNumber(number))
        return "\\\\.\\PhysicalDrive" + std::to_string(number - 128);
    if (isFloppyNumber(number))
        return std::string("\\\\.\\") + static_cast<char>('A' + number) + ":";
    return std::nullopt;
}

// ---- newer family -------------------------------------------------------------------------

bool ntGeometry(int number, DriveGeometry& g) {
    auto name = deviceName(number);
    if (!name)
        return false;
    std::optional<platform::DiskGeometry> disk;
    {
        auto handle = platform::deviceNamespace().open(*name, platform::OpenAccess::QueryOnly);
        if (!handle)
            return false;
        if (isFloppyNumber(number))
            handle->checkVerify();  // wakes the drive; whether a disk is in does not matter here
        disk = handle->driveGeometry();
    }
    if (!disk)
        return false;
    applyDiskGeometry(*disk, g);
    return true;
}

bool ntOpenDrive(int number) {
    PdiskioState& s = state();
    if (s.drive && s.driveNumber == number)
        return true;
    s.drive.reset();
    s.driveNumber = -1;
    auto name = deviceName(number);
    if (!name)
        return false;
    // Disks bypass the system cache; floppies are read through it.
    auto handle = platform::deviceNamespace().open(*name, isDiskNumber(number)
                                                              ? platform::OpenAccess::ReadUnbuffered
                                                              : platform::OpenAccess::Read);
    if (!handle)
        return false;
    s.drive = std::move(handle);
    s.driveNumber = number;
    return true;
}

bool ntRead(int number, std::uint64_t firstSector, std::uint32_t count,
            std::span<std::uint8_t> dest) {
    PdiskioState& s = state();
    if (!s.buffer.valid() || !ntOpenDrive(number))
        return false;
    const std::uint64_t total = std::uint64_t{count} * kPdiskioSectorSize;
    if (dest.size() < total)
        return false;
    if (firstSector > std::numeric_limits<std::uint64_t>::max() / kPdiskioSectorSize)
        return false;
    return readThroughBuffer(
        *s.drive, s.buffer, firstSector * kPdiskioSectorSize,
        dest.first(static_cast<std::size_t>(total)),
        static_cast<std::size_t>(std::min<std::uint64_t>(kPdiskioMaxReadBytes, s.buffer.size())));
}

// ---- older family -------------------------------------------------------------------------

// Runs BIOS INT 13h through VWIN32; true when the request ran and the carry flag is clear.
bool biosDisk(Win9xRegisters& r) {
    VxdDevice vwin32(platform::win9xServices(), "\\\\.\\vwin32");
    r.flags |= Win9xRegisters::kCarry;  // a request that is never carried out reads as failed
    return vwin32.callRegisters(platform::kVwin32Int13, r) && !r.carry();
}

void resetDrive(int number) {
    Win9xRegisters r;
    r.eax = 0x0000;  // AH = 00h: reset
    r.edx = static_cast<std::uint32_t>(number);
    biosDisk(r);
}

std::array<std::uint8_t, win9x::Int13ExtRequest::kSize> int13extRequest(int number,
                                                                        std::uint32_t sector,
                                                                        std::uint8_t count,
                                                                        std::uint32_t address) {
    using R = win9x::Int13ExtRequest;
    std::array<std::uint8_t, R::kSize> request{};
    platform::putLe8(request, R::kDrive, static_cast<std::uint8_t>(number));
    platform::putLe32(request, R::kSector, sector);
    platform::putLe8(request, R::kCount, count);
    platform::putLe32(request, R::kAddress, address);
    return request;
}

bool win9xGeometry(int number, DriveGeometry& g) {
    if (number < 0 || number > 255)
        return false;
    if (number >= 128) {
        using P = win9x::ExtendedDriveParameters;
        std::uint8_t block[P::kSize] = {};
        platform::putLe16(block, P::kBufferSize, P::kSize);
        platform::LentRegion lent(block);
        if (!lent.valid())
            return false;
        const auto request = int13extRequest(number, 0, 0, lent.address());
        if (!state().int13ext.control(platform::kInt13ExtDriveParameters, request, {}))
            return false;
        platform::LeReader in(block);
        g.removable = 0;
        if ((*in.u16(P::kFlags) & P::kRemovable) != 0) {
            g.mediaKind = kGeoRemovable;
            g.removable = 1;
        } else {
            g.mediaKind = kGeoFixed;
        }
        g.cylinders = *in.u32(P::kCylinders);
        g.heads = *in.u32(P::kHeads);
        g.sectorsPerTrack = *in.u32(P::kSectorsPerTrack);
        g.totalSectors = *in.u64(P::kTotalSectors);
        g.bytesPerSector = *in.u16(P::kBytesPerSector);
        return true;
    }

    Win9xRegisters r;
    r.eax = 0x0800;  // AH = 08h: get drive parameters
    r.edx = static_cast<std::uint32_t>(number);
    if (!biosDisk(r))
        return false;
    const std::uint32_t cl = r.ecx & 0xFF;
    const std::uint32_t ch = (r.ecx >> 8) & 0xFF;
    const std::uint32_t dh = (r.edx >> 8) & 0xFF;
    const std::uint32_t sectors = cl & 0x3F;
    if (sectors == 0)
        return false;
    g.mediaKind = isFloppyNumber(number) ? kGeoFloppy : kGeoRemovable;
    g.removable = 1;
    g.heads = dh + 1;
    g.cylinders = (((cl & 0xC0) << 2) | ch) + 1;
    g.sectorsPerTrack = sectors;
    g.bytesPerSector = kPdiskioSectorSize;
    g.totalSectors = std::uint64_t{g.cylinders} * g.heads * g.sectorsPerTrack;
    return true;
}

bool win9xRead(int number, std::uint64_t firstSector, std::uint32_t count,
               std::span<std::uint8_t> dest) {
    PdiskioState& s = state();
    if (number < 0 || number > 255 || !s.int13ext.isOpen() || !s.lentBuffer.valid())
        return false;
    if (dest.size() < std::uint64_t{count} * kPdiskioSectorSize)
        return false;
    // Sector numbers travel as 32-bit fields: a range beyond them fails instead of wrapping.
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint32_t>::max();
    if (firstSector > kLast || count - 1u > kLast - firstSector)
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto request = int13extRequest(number, static_cast<std::uint32_t>(firstSector + i), 1,
                                             s.lentBuffer.address());
        if (!s.int13ext.control(platform::kInt13ExtReadSector, request, {})) {
            resetDrive(number);
            return false;
        }
        std::memcpy(dest.data() + std::size_t{i} * kPdiskioSectorSize, s.buffer.data(),
                    kPdiskioSectorSize);
    }
    return true;
}
}  // namespace

bool ReadPhysicalSectors(int driveNumber, std::uint64_t firstSector, std::uint32_t count,
                         std::span<std::uint8_t> dest) {
    if (count == 0)
        return true;
    return state().isNT ? ntRead(driveNumber, firstSector, count, dest)
                        : win9xRead(driveNumber, firstSector, count, dest);
}

bool GetPhysicalDriveGeometry(int driveNumber, DriveGeometry& geometry) {
    geometry = DriveGeometry{};
    return state().isNT ? ntGeometry(driveNumber, geometry) : win9xGeometry(driveNumber, geometry);
}

void PdiskioInitialize() {
    PdiskioFinalize();
    PdiskioState& s = state();
    s.isNT = platform::osVersion().platformId == platform::kPlatformNT;
    if (!s.isNT) {
        platform::Win9xServices& services = platform::win9xServices();
        s.int13ext = VxdDevice(services, "\\\\.\\INT13EXT.VXD");
        if (!s.int13ext.isOpen()) {
            const std::string path = platform::programFolder() + "INT13EXT.VXD";
            s.int13ext = VxdDevice(services, path);
            if (!s.int13ext.isOpen())
                platform::showPlainWarning(QStringLiteral("Error loading \"") +
                                           QString::fromStdString(path) + QStringLiteral("\""));
        }
    }
    s.buffer = platform::AlignedBuffer(kPdiskioTransferBufferSize);
    if (!s.buffer.valid())
        platform::showPlainWarning(QStringLiteral("Error allocating memory buffer!"));
    else if (!s.isNT)
        s.lentBuffer = platform::LentRegion(s.buffer.span());
}

void PdiskioFinalize() {
    PdiskioState& s = state();
    s.drive.reset();
    s.driveNumber = -1;
    if (s.int13ext.isOpen()) {
        // Unloading the driver ends its handle as well.
        s.int13ext.services()->deleteDevice("\\\\.\\INT13EXT");
        s.int13ext.forget();
    }
    s.lentBuffer = platform::LentRegion();
    s.buffer = platform::AlignedBuffer();
}
