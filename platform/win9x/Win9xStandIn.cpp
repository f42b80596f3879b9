/*
 * Answers the device requests of VWIN32, INT2F.VXD and INT13EXT.VXD from deviceNamespace().
 * openDevice maps a recognised name to a fresh handle number kept in handles_ under mutex_.
 * deviceIoControl looks the handle up and dispatches by device and control code to helpers that
 * decode the packet, resolve lent memory through LinearAddressSpace and read from the named drive.
 * VWIN32 requests carry a register block that is copied, changed and written back with carry set
 * on failure, while the other two devices answer with bytes or a bare success. deleteDevice drops
 * every INT13EXT handle, so later requests on those handles fail.
 */
#include "platform/win9x/Win9xStandIn.h"

#include "platform/base/ByteOrder.h"
#include "platform/base/ProgramPaths.h"
#include "platform/base/Saturating.h"
#include "platform/devices/DeviceNamespace.h"
#include "platform/win9x/LinearAddressSpace.h"
#include "platform/win9x/Win9xLayouts.h"

#include <QString>
#include <algorithm>
#include <limits>

namespace platform {
namespace {
using namespace win9x;

// Case-insensitive through QString; the program-folder file paths in deviceNamed are instead
// compared exactly with ==.
bool sameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// A name that matches nothing gives nullopt, which openDevice turns into kNoVxdHandle.
std::optional<Win9xStandIn::Device> deviceNamed(const std::string& name) {
    if (sameName(name, "\\\\.\\vwin32"))
        return Win9xStandIn::Device::Vwin32;
    // The helper drivers answer to their device name and to their file in the program folder.
    if (sameName(name, "\\\\.\\INT2F.VXD") || name == programFolder() + "INT2F.VXD")
        return Win9xStandIn::Device::Int2f;
    if (sameName(name, "\\\\.\\INT13EXT.VXD") || name == programFolder() + "INT13EXT.VXD")
        return Win9xStandIn::Device::Int13Ext;
    return std::nullopt;
}

// "\\.\A:" for drive index 0.
std::optional<std::string> letterName(unsigned index) {
    // Indices past Z have no letter; callers that dereference the result unchecked pass only
    // indices already limited to 0..25.
    if (index >= 26)
        return std::nullopt;
    return std::string("\\\\.\\") + static_cast<char>('A' + index) + ":";
}
std::string letterRoot(unsigned index) {
    // No range check here; callers limit the index first, as isCdLetter does with index < 26.
    return std::string(1, static_cast<char>('A' + index)) + ":\\";
}

// BIOS drive numbers: 0 and 1 the floppies, 80h + n physical drive n.
std::optional<std::string> biosDriveName(unsigned number) {
    // Numbers 0 and 1 become \\.\A: and \\.\B:, 0x81 becomes \\.\PhysicalDrive1, and 2..7Fh or
    // anything above FFh gives nullopt.
    if (number < 2)
        return letterName(number);
    if (number >= 0x80 && number <= 0xFF)
        return "\\\\.\\PhysicalDrive" + std::to_string(number - 0x80);
    return std::nullopt;
}

// Negative cylinder counts are treated as zero before the three factors go through
// saturatingProduct; e.g. 1024 × 255 × 63 gives 16450560 sectors.
std::uint64_t geometrySectors(const DiskGeometry& g) {
    return platform::saturatingProduct(
        static_cast<std::uint64_t>(std::max<std::int64_t>(g.cylinders, 0)), g.tracksPerCylinder,
        g.sectorsPerTrack);
}

template <typename T>
T clampTo(std::uint64_t value) {
    // Limits instead of truncating: clampTo<std::uint16_t>(70000) gives 65535, where a plain cast
    // would give 4464.
    return static_cast<T>(std::min<std::uint64_t>(value, std::numeric_limits<T>::max()));
}

// Unknown, removable and fixed codes are excluded by name; every other code up to kMediaLastFloppy
// counts as floppy media.
bool isFloppyMedia(std::uint32_t mediaType) {
    return mediaType != kMediaUnknown && mediaType != kMediaRemovable && mediaType != kMediaFixed &&
           mediaType <= kMediaLastFloppy;
}

// Reads length bytes at offset from the named drive into memory lent at address.
bool readInto(const std::string& name, std::uint64_t offset, std::uint32_t address,
              std::uint64_t length) {
    // The whole length must resolve to lent memory; an unresolved or zero-length range fails
    // before the drive is opened.
    auto dest = LinearAddressSpace::instance().resolve(address, length);
    if (!dest || dest->empty())
        return false;
    auto handle = deviceNamespace().open(name, OpenAccess::Read);
    if (!handle)
        return false;
    auto got = handle->readAt(offset, *dest);
    // A short read counts as failure, so a caller never sees success with only part of its buffer
    // filled.
    return got && *got == dest->size();
}

// ---- VWIN32 -------------------------------------------------------------------------------

// DOS error codes in AX.
enum : std::uint16_t {
    kDosInvalidFunction = 0x01,
    kDosInvalidAddress = 0x09,
    kDosInvalidDrive = 0x0F,
    kDosWriteProtected = 0x13,
    kDosNotReady = 0x15,
    kDosReadFault = 0x1E,
};
// BIOS status codes in AH.
enum : std::uint8_t { kBiosInvalid = 0x01, kBiosNotReady = 0xAA };

// Replaces only AX and keeps the upper half of EAX; the false it returns makes vwin32 set carry.
bool dosFail(Win9xRegisters& r, std::uint16_t error) {
    r.eax = (r.eax & 0xFFFF0000u) | error;
    return false;
}
bool biosFail(Win9xRegisters& r, std::uint8_t status) {
    // Puts the status in AH and keeps AL and the upper half; e.g. status AAh on EAX 00000801h
    // gives 0000AA01h.
    r.eax = (r.eax & 0xFFFF00FFu) | (std::uint32_t{status} << 8);
    return false;
}

// Device type and the not-removable attribute for a geometry media type, such that a fixed disk
// reads as fixed, a card as removable, a floppy as a floppy and anything else as unknown.
struct DosDeviceKind {
    std::uint8_t type;
    bool notRemovable;
};
// Removable and unknown media both report kDeviceTape and differ only in the not-removable
// attribute; floppy codes pick a drive type by size.
DosDeviceKind dosDeviceKind(std::uint32_t mediaType) {
    if (mediaType == kMediaFixed)
        return {kDeviceFixed, true};
    if (mediaType == kMediaRemovable)
        return {kDeviceTape, false};
    if (!isFloppyMedia(mediaType))
        return {kDeviceTape, true};
    // Only floppy codes reach the switch; e.g. code 5 gives kDevice720K and code 2 falls to the
    // default, kDevice1440K.
    switch (mediaType) {
        case 1:
            return {kDevice1200K, false};  // 5.25" 1.2 MB
        case 5:
            return {kDevice720K, false};  // 3.5" 720 KB
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
            return {kDevice360K, false};  // 5.25" low density
        default:
            return {kDevice1440K, false};  // 3.5" and other formats
    }
}

// INT 21h 440Dh, category 08h, minor 60h: get device parameters into the block at DS:DX.
bool getDeviceParameters(Win9xRegisters& r) {
    // Only AX = 440Dh with CX = 0860h is served; any other generic IOCTL reports invalid function.
    if ((r.eax & 0xFFFF) != 0x440D || (r.ecx & 0xFFFF) != 0x0860)
        return dosFail(r, kDosInvalidFunction);
    const unsigned drive = r.ebx & 0xFF;  // 1 = A; the default drive (0) is unknown here
    if (drive < 1 || drive > 26)
        return dosFail(r, kDosInvalidDrive);
    // kAnsweredSize bytes must be lent at EDX, because the block is both read for its
    // special-functions byte and fully rewritten.
    auto block = LinearAddressSpace::instance().resolve(r.edx, DeviceParameterBlock::kAnsweredSize);
    if (!block)
        return dosFail(r, kDosInvalidAddress);
    if (deviceNamespace().driveType(letterRoot(drive - 1)) == DriveType::CdRom)
        return dosFail(r, kDosInvalidFunction);  // CD-ROM letters belong to the CD extensions
    // letterName cannot fail here, since drive was checked to be 1..26.
    auto handle = deviceNamespace().open(*letterName(drive - 1), OpenAccess::QueryOnly);
    if (!handle)
        return dosFail(r, kDosInvalidDrive);
    // Bit 0 of special functions asks about the current medium, and only then is the medium
    // verified.
    const bool currentMedium = ((*block)[DeviceParameterBlock::kSpecialFunctions] & 1) != 0;
    if (currentMedium && !handle->checkVerify())
        return dosFail(r, kDosNotReady);
    auto geometry = handle->driveGeometry();
    if (!geometry)
        return dosFail(r, kDosNotReady);

    // A zero sector size is taken as 512, so the partition division below never divides by zero.
    const std::uint32_t sectorSize = geometry->bytesPerSector != 0 ? geometry->bytesPerSector : 512;
    std::uint64_t sectors = geometrySectors(*geometry);
    std::uint32_t hidden = 0;
    // A partition answer replaces the whole-disk count; e.g. 1073741824 bytes with 512-byte
    // sectors gives 2097152 sectors, and its hidden sectors are reported too.
    if (auto partition = handle->partitionInfo(); partition && partition->partitionLength > 0) {
        sectors = static_cast<std::uint64_t>(partition->partitionLength) / sectorSize;
        hidden = partition->hiddenSectors;
    }
    const DosDeviceKind kind = dosDeviceKind(geometry->mediaType);

    using B = DeviceParameterBlock;
    std::span<std::uint8_t> out = *block;
    // The special-functions byte is saved across the zero-fill because it belongs to the caller's
    // request; every other field is rebuilt.
    const std::uint8_t special = out[B::kSpecialFunctions];
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    putLe8(out, B::kSpecialFunctions, special);
    putLe8(out, B::kDeviceType, kind.type);
    putLe16(out, B::kAttributes, kind.notRemovable ? B::kNotRemovable : 0);
    putLe16(out, B::kCylinders,
            clampTo<std::uint16_t>(
                static_cast<std::uint64_t>(std::max<std::int64_t>(geometry->cylinders, 0))));
    putLe16(out, B::kBytesPerSector, clampTo<std::uint16_t>(sectorSize));
    putLe8(out, B::kMediaDescriptor, geometry->mediaType == kMediaFixed ? 0xF8 : 0xF0);
    putLe16(out, B::kSectorsPerTrack, clampTo<std::uint16_t>(geometry->sectorsPerTrack));
    putLe16(out, B::kHeads, clampTo<std::uint16_t>(geometry->tracksPerCylinder));
    putLe32(out, B::kHiddenSectors, hidden);
    // Counts up to FFFFh go in the 16-bit field; larger ones go in the 32-bit field and leave the
    // 16-bit one zero, so 2097152 sectors land in kSectors32.
    if (sectors <= 0xFFFF) {
        putLe16(out, B::kSectors16, static_cast<std::uint16_t>(sectors));
    } else {
        putLe32(out, B::kSectors32, clampTo<std::uint32_t>(sectors));
    }
    return true;
}

// Reads the sectors an absolute-read packet names from drive index (0 = A).
bool absoluteRead(unsigned index, std::uint32_t packetAddress, Win9xRegisters& r) {
    // An index outside 0..25 has no letter and reports invalid drive.
    auto name = letterName(index);
    if (!name)
        return dosFail(r, kDosInvalidDrive);
    auto packet = LinearAddressSpace::instance().resolve(packetAddress, AbsoluteReadPacket::kSize);
    if (!packet)
        return dosFail(r, kDosInvalidAddress);
    LeReader in(*packet);
    const std::uint32_t first = *in.u32(AbsoluteReadPacket::kFirstSector);
    const std::uint16_t count = *in.u16(AbsoluteReadPacket::kCount);
    const std::uint32_t address = *in.u32(AbsoluteReadPacket::kAddress);

    // 512 stays when the geometry is missing or reports zero; the query handle goes out of scope
    // at the block's end, before readInto opens its own read handle.
    std::uint32_t sectorSize = 512;
    {
        auto handle = deviceNamespace().open(*name, OpenAccess::QueryOnly);
        if (!handle)
            return dosFail(r, kDosInvalidDrive);
        if (auto g = handle->driveGeometry(); g && g->bytesPerSector != 0)
            sectorSize = g->bytesPerSector;
    }
    // A zero count succeeds once the drive is known to open, without touching the transfer
    // address.
    if (count == 0)
        return true;
    // Offsets are computed in 64 bits, since sector FFFFFFFFh × 512 would overflow 32 bits.
    if (!readInto(*name, std::uint64_t{first} * sectorSize, address,
                  std::uint64_t{count} * sectorSize))
        return dosFail(r, kDosReadFault);
    return true;
}

// INT 25h with CX = FFFFh: AL the drive index (0 = A), DS:BX the packet.
bool int25(Win9xRegisters& r) {
    // Only CX = FFFFh, the packet form, is served; any other CX value is refused as invalid
    // function.
    if ((r.ecx & 0xFFFF) != 0xFFFF)
        return dosFail(r, kDosInvalidFunction);
    // AL is a 0-based index here, where the 7305h call passes 1-based DL and subtracts one.
    return absoluteRead(r.eax & 0xFF, r.ebx, r);
}

// INT 21h 7305h: DL the drive number (1 = A), SI bit 0 the direction, DS:BX the packet.
bool extendedAbsoluteRead(Win9xRegisters& r) {
    if ((r.eax & 0xFFFF) != 0x7305 || (r.ecx & 0xFFFF) != 0xFFFF)
        return dosFail(r, kDosInvalidFunction);
    const unsigned drive = r.edx & 0xFF;
    if (drive < 1 || drive > 26)
        return dosFail(r, kDosInvalidDrive);
    if ((r.esi & 1) != 0)
        return dosFail(r, kDosWriteProtected);  // this stand-in only reads
    return absoluteRead(drive - 1, r.ebx, r);
}

// Floppy numbers 0 and 1 are each probed with gaps skipped; hard disks count up from 80h and stop
// at the first that fails, so drives 0 and 1 present with 2 missing gives 2.
std::uint8_t countDrives(bool floppies) {
    std::uint8_t n = 0;
    const unsigned first = floppies ? 0 : 0x80;
    const unsigned last = floppies ? 1 : 0xFF;
    for (unsigned number = first; number <= last; ++number) {
        if (!deviceNamespace().open(*biosDriveName(number), OpenAccess::QueryOnly)) {
            if (floppies)
                continue;
            break;
        }
        ++n;
    }
    return n;
}

// Maps the geometry media code to the CMOS drive type returned in BL; every code without a case
// reads as 360 KB.
std::uint8_t cmosFloppyType(std::uint32_t mediaType) {
    switch (mediaType) {
        case 1:
            return 2;  // 5.25" 1.2 MB
        case 2:
            return 4;  // 3.5" 1.44 MB
        case 3:
            return 5;  // 3.5" 2.88 MB
        case 5:
            return 3;  // 3.5" 720 KB
        default:
            return 1;  // 5.25" 360 KB
    }
}

// BIOS INT 13h: AH = 00h reset, AH = 08h get drive parameters; DL the drive number.
bool int13(Win9xRegisters& r) {
    // AH holds the function and DL the BIOS drive number.
    const unsigned function = (r.eax >> 8) & 0xFF;
    const unsigned drive = r.edx & 0xFF;
    auto name = biosDriveName(drive);
    if (!name || (function != 0x00 && function != 0x08))
        return biosFail(r, kBiosInvalid);
    auto handle = deviceNamespace().open(*name, OpenAccess::QueryOnly);
    if (!handle)
        return biosFail(r, kBiosInvalid);
    // Reset needs only that the drive opens; success clears AH to status 0.
    if (function == 0x00) {
        r.eax &= 0xFFFF00FFu;
        return true;
    }
    auto g = handle->driveGeometry();
    if (!g)
        return biosFail(r, kBiosNotReady);
    // Cylinders clamp to 1..1024, heads to 1..256 and sectors to at most 63, to fit the 10-bit
    // cylinder, 8-bit head and 6-bit sector fields.
    const auto cylinders = std::clamp<std::int64_t>(g->cylinders, 1, 1024);
    const auto maxCylinder = static_cast<std::uint32_t>(cylinders - 1);
    const std::uint32_t heads = std::clamp<std::uint32_t>(g->tracksPerCylinder, 1, 256);
    const std::uint32_t sectors = std::min<std::uint32_t>(g->sectorsPerTrack, 63);
    // CH gets the low 8 cylinder bits and CL bits 6..7 the top two; e.g. maximum cylinder 3FFh
    // with 63 sectors gives CX = FFFFh.
    const std::uint32_t cx = ((maxCylinder & 0xFF) << 8) | ((maxCylinder >> 2) & 0xC0) | sectors;
    // DH is the last head index and DL the number of drives of the same kind as the one asked
    // about.
    const std::uint32_t dx = ((heads - 1) << 8) | countDrives(drive < 0x80);
    r.ecx = (r.ecx & 0xFFFF0000u) | cx;
    r.edx = (r.edx & 0xFFFF0000u) | dx;
    r.eax &= 0xFFFF00FFu;
    if (drive < 0x80)
        r.ebx = (r.ebx & 0xFFFFFF00u) | cmosFloppyType(g->mediaType);
    return true;
}

bool vwin32(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
            std::uint32_t& bytesReturned) {
    // A short input or an output under 28 bytes fails the call itself, with no register answer.
    auto registers = Win9xRegisters::fromBytes(input);
    if (!registers || output.size() < Win9xRegisters::kSize)
        return false;
    Win9xRegisters r = *registers;
    bool ok = false;
    switch (code) {
        case kVwin32DosIoctl:
            ok = getDeviceParameters(r);
            break;
        case kVwin32Int25:
            ok = int25(r);
            break;
        case kVwin32Int13:
            ok = int13(r);
            break;
        case kVwin32DriveInfo:
            ok = extendedAbsoluteRead(r);
            break;
        default:
            // Unknown codes fail the call outright instead of answering with carry set.
            return false;
    }
    // The helper's result leaves only through carry, while the call itself succeeds, so callers
    // read the error from EAX.
    r.flags = ok ? (r.flags & ~Win9xRegisters::kCarry) : (r.flags | Win9xRegisters::kCarry);
    const auto bytes = r.toBytes();
    std::copy(bytes.begin(), bytes.end(), output.begin());
    bytesReturned = Win9xRegisters::kSize;
    return true;
}

// ---- INT2F.VXD ----------------------------------------------------------------------------

bool isCdLetter(unsigned index) {
    return index < 26 && deviceNamespace().driveType(letterRoot(index)) == DriveType::CdRom;
}

bool int2f(std::uint32_t code, std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
           std::uint32_t& bytesReturned) {
    LeReader in(input);
    // Byte 0 of every INT2F request is the drive index, 0 = A; an empty input fails every code.
    auto index = in.u8(0);
    if (!index)
        return false;
    switch (code) {
        case kInt2fIsCdRom:
            if (output.empty())
                return false;
            output[0] = isCdLetter(*index) ? 1 : 0;
            bytesReturned = 1;
            return true;
        case kInt2fReadSector: {
            if (!in.has(0, CdReadRequest::kSize) || !isCdLetter(*index))
                return false;
            const std::uint32_t sector = *in.u32(CdReadRequest::kSector);
            const std::uint8_t count = *in.u8(CdReadRequest::kCount);
            const std::uint32_t address = *in.u32(CdReadRequest::kAddress);
            // The count is one byte, so at most 255 sectors are read; zero is refused rather than
            // treated as success.
            if (count == 0)
                return false;
            // The sectors go into lent memory, not into output, so bytesReturned stays 0.
            return readInto(*letterName(*index), std::uint64_t{sector} * CdReadRequest::kSectorSize,
                            address, std::uint64_t{count} * CdReadRequest::kSectorSize);
        }
        case kInt2fVolumeSize: {
            if (output.size() < kCdVolumeSizeAnswer || !isCdLetter(*index))
                return false;
            auto handle = deviceNamespace().open(*letterName(*index), OpenAccess::QueryOnly);
            if (!handle)
                return false;
            auto g = handle->cdromGeometry();
            if (!g)
                return false;
            // The volume size is the sector product capped at 32 bits, followed by a zero byte at
            // offset 4.
            putLe32(output, 0, clampTo<std::uint32_t>(geometrySectors(*g)));
            putLe8(output, 4, 0);
            bytesReturned = kCdVolumeSizeAnswer;
            return true;
        }
        default:
            return false;
    }
}

// ---- INT13EXT.VXD -------------------------------------------------------------------------

bool extendedParameters(unsigned drive, std::uint32_t address) {
    using P = ExtendedDriveParameters;
    if (drive < 0x80)
        return false;  // the extensions serve hard-disk numbers only
    // Only the leading size word is resolved first, since it tells how many bytes the caller lent.
    auto sizeWord = LinearAddressSpace::instance().resolve(address, 2);
    if (!sizeWord)
        return false;
    const std::uint16_t asked = *LeReader(*sizeWord).u16(0);
    // Sizes below kMinimumSize are refused and larger ones are served as kSize, the size also
    // written back into kBufferSize; a block shorter than kSize leaves kConfiguration unwritten.
    if (asked < P::kMinimumSize)
        return false;
    const std::size_t size = std::min<std::size_t>(asked, P::kSize);
    auto block = LinearAddressSpace::instance().resolve(address, size);
    if (!block)
        return false;
    auto handle = deviceNamespace().open(*biosDriveName(drive), OpenAccess::QueryOnly);
    if (!handle)
        return false;
    auto g = handle->driveGeometry();
    if (!g)
        return false;
    // Removable and floppy media both set kRemovable.
    const bool removable = g->mediaType == kMediaRemovable || isFloppyMedia(g->mediaType);
    std::span<std::uint8_t> out = *block;
    putLe16(out, P::kBufferSize, static_cast<std::uint16_t>(size));
    putLe16(out, P::kFlags,
            static_cast<std::uint16_t>(P::kGeometryValid | (removable ? P::kRemovable : 0)));
    putLe32(out, P::kCylinders,
            clampTo<std::uint32_t>(
                static_cast<std::uint64_t>(std::max<std::int64_t>(g->cylinders, 0))));
    putLe32(out, P::kHeads, g->tracksPerCylinder);
    putLe32(out, P::kSectorsPerTrack, g->sectorsPerTrack);
    putLe64(out, P::kTotalSectors, geometrySectors(*g));
    putLe16(out, P::kBytesPerSector, clampTo<std::uint16_t>(g->bytesPerSector));
    if (size >= P::kSize)
        putLe32(out, P::kConfiguration, 0xFFFFFFFFu);
    return true;
}

bool int13ext(std::uint32_t code, std::span<const std::uint8_t> input) {
    LeReader in(input);
    // Every code needs the full request, even drive parameters, which uses only the drive and the
    // address.
    if (!in.has(0, Int13ExtRequest::kSize))
        return false;
    const std::uint8_t drive = *in.u8(Int13ExtRequest::kDrive);
    const std::uint32_t sector = *in.u32(Int13ExtRequest::kSector);
    const std::uint8_t count = *in.u8(Int13ExtRequest::kCount);
    const std::uint32_t address = *in.u32(Int13ExtRequest::kAddress);
    switch (code) {
        case kInt13ExtReadSector: {
            auto name = biosDriveName(drive);
            // biosDriveName accepts floppy numbers too, so this read serves 0 and 1 as well as
            // 80h..FFh.
            if (!name || count == 0)
                return false;
            return readInto(*name, std::uint64_t{sector} * Int13ExtRequest::kSectorSize, address,
                            std::uint64_t{count} * Int13ExtRequest::kSectorSize);
        }
        case kInt13ExtDriveParameters:
            return extendedParameters(drive, address);
        default:
            return false;
    }
}
}  // namespace

// Each open takes a new number from next_, even for the same device, so closing one handle leaves
// the others open.
VxdHandle Win9xStandIn::openDevice(const std::string& name) {
    auto device = deviceNamed(name);
    if (!device)
        return kNoVxdHandle;
    std::lock_guard lock(mutex_);
    const VxdHandle handle = next_++;
    handles_[handle] = *device;
    return handle;
}

void Win9xStandIn::closeDevice(VxdHandle handle) {
    std::lock_guard lock(mutex_);
    // Closing an unknown or already closed handle does nothing.
    handles_.erase(handle);
}

bool Win9xStandIn::deleteDevice(const std::string& name) {
    // Only \\.\INT13EXT, in any case, can be deleted; the result is true only when at least one
    // INT13EXT handle was open.
    if (!sameName(name, "\\\\.\\INT13EXT"))
        return false;
    // Unloading the driver ends every handle to it.
    std::lock_guard lock(mutex_);
    bool loaded = false;
    for (auto it = handles_.begin(); it != handles_.end();) {
        if (it->second == Device::Int13Ext) {
            loaded = true;
            it = handles_.erase(it);
        } else {
            ++it;
        }
    }
    return loaded;
}

bool Win9xStandIn::deviceIoControl(VxdHandle handle, std::uint32_t code,
                                   std::span<const std::uint8_t> input,
                                   std::span<std::uint8_t> output, std::uint32_t& bytesReturned) {
    // Zeroed first, so every failing path, and every answer written into lent memory, reports no
    // output bytes.
    bytesReturned = 0;
    Device device;
    {
        std::lock_guard lock(mutex_);
        auto it = handles_.find(handle);
        if (it == handles_.end())
            return false;
        // The device is copied out and the lock released before dispatch, so a drive read does not
        // hold mutex_ while opens and closes wait.
        device = it->second;
    }
    switch (device) {
        case Device::Vwin32:
            return vwin32(code, input, output, bytesReturned);
        case Device::Int2f:
            return int2f(code, input, output, bytesReturned);
        case Device::Int13Ext:
            return int13ext(code, input);
    }
    // Reached only if device holds a value outside the three enumerators.
    return false;
}

// Handles open now; closeDevice and deleteDevice both lower it.
std::size_t Win9xStandIn::openCount() const {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

Win9xServices& standInWin9xServices() {
    // Never destroyed, so that units closing their handles late still find it.
    static auto* standIn = new Win9xStandIn;
    return *standIn;
}

}  // namespace platform
