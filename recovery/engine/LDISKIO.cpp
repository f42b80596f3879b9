// Raw sector access to drive letters.
//
// The newer family opens the letter's volume as a device and reads it through one transfer
// buffer; the older family asks VWIN32 to run the DOS absolute-read services and asks the helper
// driver INT2F.VXD for CD-ROM sectors. Module state lives from initialisation to exit.

#include "recovery/engine/LDISKIO.h"

#include "recovery/engine/NtDiskAccess.h"

#include "platform/base/AlignedBuffer.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/OsVersion.h"
#include "platform/base/ProgramPaths.h"
#include "platform/base/Saturating.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceNamespace.h"
#include "platform/win9x/LinearAddressSpace.h"
#include "platform/win9x/VxdDevice.h"
#include "platform/win9x/Win9xLayouts.h"
#include "platform/win9x/Win9xServices.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {
using platform::VxdDevice;
using platform::Win9xRegisters;
namespace win9x = platform::win9x;

constexpr std::uint64_t kCdFallbackSectors = 358400;
constexpr std::uint32_t kCdSectorSize = 2048;

struct LdiskioState {
    bool isNT = true;
    bool fat32Capable = false;
    VxdDevice vwin32;
    VxdDevice int2f;
    // The last letter asked for on the older family and whether it is a CD-ROM.
    int lastLetter = 0;
    bool lastIsCdRom = false;
    // The one volume kept open on the newer family, with its letter and sector size.
    std::unique_ptr<platform::RawHandle> volume;
    int volumeLetter = 0;
    std::uint32_t sectorSize = 512;
    std::uint32_t sectorShift = 9;
    platform::AlignedBuffer buffer;
};

// Never destroyed: handles to the services are given back by LdiskioFinalize, not by the
// order in which static objects happen to end.
LdiskioState& state() {
    static auto* s = new LdiskioState;
    return *s;
}

bool validLetter(int letterNumber) {
    return letterNumber >= 1 && letterNumber <= 26;
}
char letterOf(int letterNumber) {
    return static_cast<char>('A' + letterNumber - 1);
}
std::string volumeName(int letterNumber) {
    return std::string("\\\\.\\") + letterOf(letterNumber) + ":";
}
std::string rootName(int letterNumber) {
    return std::string(1, letterOf(letterNumber)) + ":\\";
}

std::uint32_t low32(std::int64_t value) {
    return static_cast<std::uint32_t>(value);
}

// ---- newer family -------------------------------------------------------------------------

bool ntGeometry(int letterNumber, DriveGeometry& g) {
    auto handle =
        platform::deviceNamespace().open(volumeName(letterNumber), platform::OpenAccess::Read);
    if (!handle)
        return false;
    if (platform::deviceNamespace().driveType(rootName(letterNumber)) ==
        platform::DriveType::CdRom) {
        g.mediaKind = kGeoCdRom;
        g.removable = 1;
        auto cd = handle->cdromGeometry();
        if (!cd) {
            g.bytesPerSector = kCdSectorSize;
            g.totalSectors = kCdFallbackSectors;
            return false;
        }
        g.bytesPerSector = cd->bytesPerSector;
        g.totalSectors = platform::saturatingProduct(low32(cd->cylinders), cd->tracksPerCylinder,
                                                     cd->sectorsPerTrack);
        return true;
    }
    auto disk = handle->driveGeometry();
    if (!disk)
        return false;
    applyDiskGeometry(*disk, g);
    // A volume that knows its own length is counted from it (in its own sector size), to its
    // last sector: file systems keep a copy of their boot sector there.
    if (auto partition = handle->partitionInfo(); partition && partition->partitionLength > 0) {
        const std::uint32_t sectorSize = g.bytesPerSector != 0 ? g.bytesPerSector : 512;
        const std::uint64_t sectors =
            static_cast<std::uint64_t>(partition->partitionLength) / sectorSize;
        if (sectors != 0)
            g.totalSectors = sectors;
    }
    return true;
}

// Makes sure the kept volume handle belongs to this letter.
bool ntOpenVolume(int letterNumber) {
    LdiskioState& s = state();
    if (s.volume && s.volumeLetter == letterNumber)
        return true;
    s.volume.reset();
    s.volumeLetter = 0;
    auto handle = platform::deviceNamespace().open(volumeName(letterNumber),
                                                   platform::OpenAccess::ReadUnbuffered);
    if (!handle)
        return false;
    DriveGeometry g;
    if (ntGeometry(letterNumber, g) && g.bytesPerSector != 0) {
        s.sectorSize = g.bytesPerSector;
        s.sectorShift =
            static_cast<std::uint32_t>(std::lround(std::log2(double(g.bytesPerSector))));
    } else {
        s.sectorSize = 512;
        s.sectorShift = 9;
    }
    s.volume = std::move(handle);
    s.volumeLetter = letterNumber;
    return true;
}

bool ntRead(int letterNumber, std::uint64_t firstSector, std::uint16_t count,
            std::span<std::uint8_t> dest) {
    LdiskioState& s = state();
    if (!s.buffer.valid() || !ntOpenVolume(letterNumber))
        return false;
    const std::uint64_t sectorSize = s.sectorSize;
    if (dest.size() < std::uint64_t{count} * sectorSize)
        return false;
    if (s.sectorShift >= 64 ||
        firstSector > (std::numeric_limits<std::uint64_t>::max() >> s.sectorShift))
        return false;
    // Pieces of whole sectors never exceed the transfer buffer, whatever the sector size.
    const std::uint64_t piece =
        std::min<std::uint64_t>(kLdiskioMaxSectorsPerRead, s.buffer.size() / sectorSize);
    return readThroughBuffer(*s.volume, s.buffer, firstSector << s.sectorShift,
                             dest.first(static_cast<std::size_t>(count * sectorSize)),
                             static_cast<std::size_t>(piece * sectorSize));
}

// ---- older family -------------------------------------------------------------------------

std::uint8_t driveIndex(int letterNumber) {
    return static_cast<std::uint8_t>(letterNumber - 1);
}

bool int2fIsCdRom(int letterNumber) {
    const std::uint8_t input[1] = {driveIndex(letterNumber)};
    std::uint8_t output[1] = {0};
    return state().int2f.control(platform::kInt2fIsCdRom, input, output) && output[0] == 1;
}

bool vwin32Call(std::uint32_t code, Win9xRegisters& r) {
    r.flags |= Win9xRegisters::kCarry;  // a request that is never carried out reads as failed
    return state().vwin32.callRegisters(code, r) && !r.carry();
}

// One INT 21h 440Dh/0860h get-device-parameters call into block.
bool getDeviceParameters(int letterNumber, std::uint8_t specialFunctions,
                         std::span<std::uint8_t> block) {
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    platform::putLe8(block, win9x::DeviceParameterBlock::kSpecialFunctions, specialFunctions);
    platform::LentRegion lent(block);
    if (!lent.valid())
        return false;
    Win9xRegisters r;
    r.eax = 0x440D;
    r.ebx = static_cast<std::uint32_t>(letterNumber);
    r.ecx = 0x0860;
    r.edx = lent.address();
    return vwin32Call(platform::kVwin32DosIoctl, r);
}

bool win9xGeometry(int letterNumber, DriveGeometry& g) {
    if (int2fIsCdRom(letterNumber)) {
        g.mediaKind = kGeoCdRom;
        g.removable = 1;
        g.bytesPerSector = kCdSectorSize;
        const std::uint8_t input[1] = {driveIndex(letterNumber)};
        std::uint8_t output[win9x::kCdVolumeSizeAnswer] = {};
        if (state().int2f.control(platform::kInt2fVolumeSize, input, output))
            g.totalSectors = *platform::LeReader(output).u32(0);
        else
            g.totalSectors = kCdFallbackSectors;
        return true;
    }

    using B = win9x::DeviceParameterBlock;
    std::uint8_t block[B::kSize];
    bool ok = false;
    // First the parameters of the medium in the drive, then the drive's defaults; the largest
    // count and sector size either call reports win.
    for (std::uint8_t special : {std::uint8_t{1}, std::uint8_t{0}}) {
        ok = getDeviceParameters(letterNumber, special, block);
        if (!ok)
            continue;
        platform::LeReader in(block);
        const std::uint64_t chs = std::uint64_t{*in.u16(B::kCylinders)} * *in.u16(B::kHeads) *
                                  *in.u16(B::kSectorsPerTrack);
        g.totalSectors = std::max({g.totalSectors, chs, std::uint64_t{*in.u16(B::kSectors16)},
                                   std::uint64_t{*in.u32(B::kSectors32)}});
        g.bytesPerSector = std::max<std::uint32_t>(g.bytesPerSector, *in.u16(B::kBytesPerSector));
    }
    if (!ok)
        return false;
    platform::LeReader in(block);
    g.removable = 0;
    g.cylinders = *in.u16(B::kCylinders);
    g.heads = *in.u16(B::kHeads);
    g.sectorsPerTrack = *in.u16(B::kSectorsPerTrack);
    const std::uint8_t type = *in.u8(B::kDeviceType);
    const bool notRemovable = (*in.u16(B::kAttributes) & B::kNotRemovable) != 0;
    if (type == win9x::kDeviceFixed)
        g.mediaKind = kGeoFixed;
    else if (type == win9x::kDeviceTape || type == win9x::kDevice2880K)
        g.mediaKind = notRemovable ? kGeoUnknown : kGeoRemovable;
    else if (type <= win9x::kDevice2880K)
        g.mediaKind = kGeoFloppy;
    if (!notRemovable)
        g.removable = 1;
    return true;
}

bool win9xRead(int letterNumber, std::uint64_t firstSector, std::uint16_t count,
               std::span<std::uint8_t> dest) {
    LdiskioState& s = state();
    if (letterNumber != s.lastLetter) {
        s.lastIsCdRom = int2fIsCdRom(letterNumber);
        s.lastLetter = letterNumber;
    }
    // Sector numbers travel as 32-bit fields: a range beyond them fails instead of wrapping.
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint32_t>::max();
    if (firstSector > kLast || count - 1u > kLast - firstSector)
        return false;

    if (s.lastIsCdRom) {
        if (dest.size() < std::uint64_t{count} * kCdSectorSize)
            return false;
        platform::LentRegion lent(dest.first(std::size_t{count} * kCdSectorSize));
        if (!lent.valid())
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            using R = win9x::CdReadRequest;
            std::uint8_t request[R::kSize] = {};
            platform::putLe8(request, R::kDrive, driveIndex(letterNumber));
            platform::putLe32(request, R::kSector, static_cast<std::uint32_t>(firstSector + i));
            platform::putLe8(request, R::kCount, 1);
            platform::putLe32(request, R::kAddress, lent.address() + i * kCdSectorSize);
            if (!s.int2f.control(platform::kInt2fReadSector, request, {}))
                return false;
        }
        return true;
    }

    // The destination is lent whole; the service fails a request whose sectors do not fit it.
    platform::LentRegion lentDest(dest);
    if (!lentDest.valid())
        return false;
    using P = win9x::AbsoluteReadPacket;
    std::uint8_t packet[P::kSize] = {};
    platform::putLe32(packet, P::kFirstSector, static_cast<std::uint32_t>(firstSector));
    platform::putLe16(packet, P::kCount, count);
    platform::putLe32(packet, P::kAddress, lentDest.address());
    platform::LentRegion lentPacket(packet);
    if (!lentPacket.valid())
        return false;

    Win9xRegisters r;
    r.ebx = lentPacket.address();
    if (s.fat32Capable) {
        r.eax = 0x7305;
        r.ecx = 0xFFFFFFFFu;
        r.edx = static_cast<std::uint32_t>(letterNumber);
        r.esi = 0;  // read
        return vwin32Call(platform::kVwin32DriveInfo, r);
    }
    r.eax = driveIndex(letterNumber);
    r.ecx = 0xFFFF;
    return vwin32Call(platform::kVwin32Int25, r);
}

bool isFat32Capable(const platform::OsVersionInfo& v) {
    if (v.platformId != platform::kPlatformWin9x)
        return false;
    if (v.majorVersion > 3 && v.minorVersion != 0)
        return true;
    return v.majorVersion == 4 && v.minorVersion == 0 &&
           QString::fromStdString(v.servicePack).trimmed() == QStringLiteral("B");
}
}  // namespace

bool ReadLogicalSectors(int letterNumber, std::uint64_t firstSector, std::uint16_t count,
                        std::span<std::uint8_t> dest) {
    if (!validLetter(letterNumber))
        return false;
    if (count == 0)
        return true;
    return state().isNT ? ntRead(letterNumber, firstSector, count, dest)
                        : win9xRead(letterNumber, firstSector, count, dest);
}

bool GetLogicalDriveGeometry(int letterNumber, DriveGeometry& geometry) {
    geometry = DriveGeometry{};
    if (!validLetter(letterNumber))
        return false;
    return state().isNT ? ntGeometry(letterNumber, geometry)
                        : win9xGeometry(letterNumber, geometry);
}

void LdiskioInitialize() {
    LdiskioFinalize();
    LdiskioState& s = state();
    const platform::OsVersionInfo& version = platform::osVersion();
    s.isNT = version.platformId == platform::kPlatformNT;
    s.fat32Capable = isFat32Capable(version);

    if (!s.isNT) {
        platform::Win9xServices& services = platform::win9xServices();
        s.vwin32 = VxdDevice(services, "\\\\.\\vwin32");
        if (!s.vwin32.isOpen())
            platform::showPlainWarning(QStringLiteral("Error loading \"VWIN32.VXD (INT25/26)\""));
        s.int2f = VxdDevice(services, "\\\\.\\INT2F.VXD");
        if (!s.int2f.isOpen()) {
            const std::string path = platform::programFolder() + "INT2F.VXD";
            s.int2f = VxdDevice(services, path);
            if (!s.int2f.isOpen())
                platform::showPlainWarning(QStringLiteral("Error loading \"") +
                                           QString::fromStdString(path) +
                                           QStringLiteral("\" (MSCDEX/CDFS)"));
        }
    }

    s.buffer = platform::AlignedBuffer(kLdiskioTransferBufferSize);
    if (!s.buffer.valid())
        platform::showPlainWarning(QStringLiteral("Error allocating memory buffer!"));
}

void LdiskioFinalize() {
    LdiskioState& s = state();
    s.volume.reset();
    s.volumeLetter = 0;
    s.sectorSize = 512;
    s.sectorShift = 9;
    s.vwin32.close();
    s.int2f.close();
    s.lastLetter = 0;
    s.lastIsCdRom = false;
    s.buffer = platform::AlignedBuffer();
}
