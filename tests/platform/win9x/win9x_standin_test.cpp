// The stand-in for the older family's services, answering the units from a fake device
// namespace, and the address space it resolves packet addresses through.

#include "platform/base/ByteOrder.h"
#include "platform/win9x/LinearAddressSpace.h"
#include "platform/win9x/VxdDevice.h"
#include "platform/win9x/Win9xServices.h"
#include "platform/win9x/Win9xStandIn.h"
#include "support/DiskioFixture.h"

namespace diskio_test {
namespace {
using platform::FakeDrive;
using platform::LinearAddressSpace;
using platform::Win9xRegisters;
using Bytes = std::vector<std::uint8_t>;

// Each LentRegion gives its buffer an address in the one shared space, and resolve answers only
// for a range lying wholly inside a single lent region. With ra covering 1000 bytes, ra+999 for 2
// bytes spills one byte, ra+1000 starts just past it and ra−1 starts just before it. A length of
// 2^32 fits no region at all, so each of these gives nothing.
TEST(LinearAddressSpace, ResolvesOnlyRangesInsideOneLentRegion) {
    auto& space = LinearAddressSpace::instance();
    Bytes a(1000), b(3000);
    platform::LentRegion ra(a), rb(b);
    ASSERT_TRUE(ra.valid() && rb.valid());
    EXPECT_NE(ra.address(), rb.address());
    EXPECT_EQ(space.resolve(ra.address(), 1000)->data(), a.data());
    EXPECT_EQ(space.resolve(rb.address() + 10, 2990)->data(), b.data() + 10);
    EXPECT_FALSE(space.resolve(ra.address(), 1001));
    EXPECT_FALSE(space.resolve(ra.address() + 999, 2));
    EXPECT_FALSE(space.resolve(ra.address() + 1000, 1));
    EXPECT_FALSE(space.resolve(ra.address() - 1, 1));
    EXPECT_FALSE(space.resolve(rb.address(), 0x100000000ULL));
    // Address 0 resolves to nothing, and an empty span is given that same address.
    EXPECT_FALSE(space.resolve(0, 1));
    EXPECT_EQ(platform::LentRegion(std::span<std::uint8_t>{}).address(), 0u);

    // Assigning a default LentRegion over ra gives up its lending, so the address it had no longer
    // resolves.
    const std::uint32_t gone = ra.address();
    ra = platform::LentRegion();
    EXPECT_FALSE(space.resolve(gone, 1));
}

class StandIn : public DiskioTest {
protected:
    // Puts a patterned drive of the given byte count under the letter's device name "\\.\X:" and
    // records its drive type, Fixed unless told otherwise.
    void addLetter(char letter, platform::DiskGeometry g, std::uint64_t bytes,
                   platform::DriveType type = platform::DriveType::Fixed) {
        FakeDrive drive = patternDrive(bytes, g.bytesPerSector);
        drive.geometry = g;
        ns.add(std::string("\\\\.\\") + letter + ":", drive);
        ns.setDriveType(letter, type);
    }
};

// A letter read through INT 25h (95) or INT 21h 7305h (98) returns the drive's own bytes.
TEST_F(StandIn, LetterReadsReturnTheDrivesBytes) {
    addLetter('C', geometry(10, 16, 63, 512, platform::kMediaFixed), 10 * 16 * 63 * 512);
    // Each version runs from a fresh start, with LdiskioFinalize first, so the second pass does
    // not reuse what the first one set up.
    for (const auto& version : {platform::windows95Version(false), platform::windows98Version()}) {
        LdiskioFinalize();
        start(version);
        Bytes dest(4 * 512);
        // Drive 3 is C, since 4 is D as the check below shows. Sectors 2 to 5 therefore start at
        // byte 2 × 512 = 1024, which is the offset the namespace records and the point the pattern
        // is compared from.
        ASSERT_TRUE(ReadLogicalSectors(3, 2, 4, dest));
        for (std::size_t i = 0; i < dest.size(); ++i)
            ASSERT_EQ(dest[i], patternByte(1024 + i)) << i;
        EXPECT_EQ(ns.reads.back().offset, 1024u);

        // The service cannot write past a destination that is too short for the sectors.
        Bytes shortDest(3 * 512, 0xEE);
        // Four sectors need 2048 bytes but only 1536 are given, so the read fails and every byte
        // keeps its 0xEE.
        EXPECT_FALSE(ReadLogicalSectors(3, 0, 4, shortDest));
        EXPECT_EQ(shortDest, Bytes(3 * 512, 0xEE));
        EXPECT_FALSE(ReadLogicalSectors(4, 0, 1, dest));  // no D:
    }
    EXPECT_TRUE(prompts.empty());
}

TEST_F(StandIn, AnswersMakeTheUnitsMediaKindRulesGiveTheRightKinds) {
    start(platform::windows98Version());
    struct Case {
        char letter;
        std::uint32_t mediaType;
        std::int16_t kind;
        std::int16_t removable;
    };
    const Case cases[] = {
        {'C', platform::kMediaFixed, kGeoFixed, 0},
        {'F', platform::kMediaRemovable, kGeoRemovable, 1},
        {'A', platform::kMediaF3_1Pt44_512, kGeoFloppy, 1},
        {'B', 1, kGeoFloppy, 1},
        {'G', platform::kMediaUnknown, kGeoUnknown, 0},
    };
    // Drive numbers count from 1 at A, so letter − 'A' + 1 gives C → 3. Every case has 80 × 2 × 18
    // = 2880 sectors of 512 bytes, and only the media type changes the kind and the removable
    // flag; a raw media type of 1 also counts as a floppy.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        addLetter(c.letter, geometry(80, 2, 18, 512, c.mediaType), 80 * 2 * 18 * 512);
        DriveGeometry g;
        ASSERT_TRUE(GetLogicalDriveGeometry(c.letter - 'A' + 1, g));
        EXPECT_EQ(g.mediaKind, c.kind);
        EXPECT_EQ(g.removable, c.removable);
        EXPECT_EQ(g.totalSectors, 2880u);
        EXPECT_EQ(g.bytesPerSector, 512u);
    }

    // A volume that knows its length is counted from it, beyond 16 bits too.
    FakeDrive big = patternDrive(1 << 20, 512);
    // The test expects the larger of two counts: the partition length in sectors and cylinders ×
    // heads × sectors. 4 GiB gives 8,388,608 sectors, below 1000 × 255 × 63 = 16,065,000, while 16
    // GiB gives 33,554,432, which is above it.
    big.geometry = geometry(1000, 255, 63, 512, platform::kMediaFixed);
    big.partition = platform::PartitionInformation{32256, 4LL << 30, 63, 1};
    ns.add("\\\\.\\H:", big);
    ns.setDriveType('H', platform::DriveType::Fixed);
    DriveGeometry g;
    ASSERT_TRUE(GetLogicalDriveGeometry(8, g));
    EXPECT_EQ(g.totalSectors, 1000u * 255 * 63);  // cylinders × heads × sectors is larger
    big.partition->partitionLength = 16LL << 30;
    ns.add("\\\\.\\H:", big);
    ASSERT_TRUE(GetLogicalDriveGeometry(8, g));
    EXPECT_EQ(g.totalSectors, (16ULL << 30) / 512);

    // CD-ROM letters answer through INT2F.VXD, with or without a disc.
    FakeDrive cd = patternDrive(64 * 2048, 2048, platform::kMediaRemovable);
    // The disc has 2048-byte sectors, so reading sectors 3 and 4 covers bytes 3 × 2048 to 5 × 2048
    // − 1 of the pattern.
    cd.cdGeometry = geometry(1, 1, 64, 2048, platform::kMediaRemovable);
    ns.add("\\\\.\\E:", cd);
    ns.setDriveType('E', platform::DriveType::CdRom);
    ASSERT_TRUE(GetLogicalDriveGeometry(5, g));
    EXPECT_EQ(g.mediaKind, kGeoCdRom);
    EXPECT_EQ(g.totalSectors, 64u);
    Bytes dest(2 * 2048);
    ASSERT_TRUE(ReadLogicalSectors(5, 3, 2, dest));
    EXPECT_EQ(dest[0], patternByte(3 * 2048));
    EXPECT_EQ(dest[4095], patternByte(5 * 2048 - 1));
    // With no disc the unit still answers a geometry, but a sector read fails.
    ns.find("\\\\.\\E:")->mediaPresent = false;
    ASSERT_TRUE(GetLogicalDriveGeometry(5, g));
    EXPECT_EQ(g.totalSectors, 358400u);
    EXPECT_FALSE(ReadLogicalSectors(5, 3, 1, dest));
}

// BIOS drive numbers from 128 answer for \\.\PhysicalDriveN: 128 for PhysicalDrive0 and 129 for
// PhysicalDrive1. Number 0 answers from the A: floppy, while 130 and 1 have no device behind them
// and fail.
TEST_F(StandIn, PhysicalDrivesAnswerThroughInt13ExtAndTheBios) {
    start(platform::windows95Version(true));
    FakeDrive card = patternDrive(4096 * 512, 512, platform::kMediaRemovable);
    card.geometry = geometry(4, 16, 64, 512, platform::kMediaRemovable);
    ns.add("\\\\.\\PhysicalDrive1", card);
    FakeDrive disk;
    disk.geometry = geometry(1000, 16, 63, 512, platform::kMediaFixed);
    ns.add("\\\\.\\PhysicalDrive0", disk);
    FakeDrive floppy;
    floppy.geometry = geometry(80, 2, 18, 512, platform::kMediaF3_1Pt44_512);
    ns.add("\\\\.\\A:", floppy);

    DriveGeometry g;
    ASSERT_TRUE(GetPhysicalDriveGeometry(129, g));
    EXPECT_EQ(g.mediaKind, kGeoRemovable);
    // The card has 4 × 16 × 64 = 4096 sectors, so its last sector is 4095.
    EXPECT_EQ(g.totalSectors, 4096u);
    ASSERT_TRUE(GetPhysicalDriveGeometry(128, g));
    EXPECT_EQ(g.mediaKind, kGeoFixed);
    EXPECT_EQ(g.totalSectors, 1000u * 16 * 63);
    EXPECT_FALSE(GetPhysicalDriveGeometry(130, g));
    ASSERT_TRUE(GetPhysicalDriveGeometry(0, g));
    EXPECT_EQ(g.mediaKind, kGeoFloppy);
    EXPECT_EQ(g.cylinders, 80u);
    EXPECT_EQ(g.heads, 2u);
    EXPECT_EQ(g.sectorsPerTrack, 18u);
    EXPECT_FALSE(GetPhysicalDriveGeometry(1, g));

    Bytes dest(3 * 512);
    ASSERT_TRUE(ReadPhysicalSectors(129, 7, 3, dest));
    // Every 97th byte is sampled across the three sectors read from sector 7 on.
    for (std::size_t i = 0; i < dest.size(); i += 97)
        ASSERT_EQ(dest[i], patternByte(7 * 512 + i));
    // Sectors 4095 and 4096 are asked for, and 4096 is one past the card's last sector.
    EXPECT_FALSE(ReadPhysicalSectors(129, 4095, 2, dest));  // past the end
}

// Requests whose addresses do not name lent memory fail and write nothing.
TEST_F(StandIn, RequestsWithBadAddressesFail) {
    addLetter('C', geometry(10, 16, 63, 512, platform::kMediaFixed), 10 * 16 * 63 * 512);
    addLetter('E', geometry(1, 1, 64, 2048, platform::kMediaRemovable), 64 * 2048,
              platform::DriveType::CdRom);
    // The two device names below open; any other name is refused.
    platform::Win9xStandIn standIn;
    platform::VxdDevice vwin32(standIn, "\\\\.\\VWIN32");
    platform::VxdDevice int2f(standIn, "\\\\.\\int2f.vxd");
    ASSERT_TRUE(vwin32.isOpen() && int2f.isOpen());
    EXPECT_FALSE(platform::VxdDevice(standIn, "\\\\.\\OTHER.VXD").isOpen());

    Bytes memory(1024, 0xEE);
    platform::LentRegion half(std::span<std::uint8_t>(memory).first(512));
    // The packet holds a 32-bit field at byte 0 (left at 0), the sector count at byte 4 and the
    // buffer address at byte 6. The packet is itself lent so that ebx can carry its address.
    Bytes packet(10);
    platform::putLe32(packet, 0, 0);
    platform::putLe16(packet, 4, 2);  // two sectors into 512 lent bytes
    platform::putLe32(packet, 6, half.address());
    platform::LentRegion lentPacket(packet);
    Win9xRegisters r;
    r.eax = 2;
    r.ecx = 0xFFFF;
    r.ebx = lentPacket.address();
    ASSERT_TRUE(vwin32.callRegisters(platform::kVwin32Int25, r));
    // Two sectors would need 1024 bytes but the region named in the packet holds 512. The call
    // sets carry and writes nothing, not even into the unlent second half.
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(memory, Bytes(1024, 0xEE));

    platform::putLe16(packet, 4, 1);
    r.eax = 2;
    // Flags are cleared so that any carry seen next comes from this call and not from the failure
    // before it.
    r.flags = 0;
    ASSERT_TRUE(vwin32.callRegisters(platform::kVwin32Int25, r));
    EXPECT_FALSE(r.carry());
    // One sector fills exactly the lent 512 bytes, and the byte just past them stays untouched.
    EXPECT_EQ(memory[0], patternByte(0));
    EXPECT_EQ(memory[512], 0xEE);

    r.ebx = lentPacket.address() + 1;  // the packet itself runs past its region
    ASSERT_TRUE(vwin32.callRegisters(platform::kVwin32Int25, r));
    EXPECT_TRUE(r.carry());

    Bytes cdRequest = {4, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    platform::putLe32(cdRequest, 6, half.address());  // 512 lent bytes for a 2048-byte sector
    EXPECT_FALSE(int2f.control(platform::kInt2fReadSector, cdRequest, {}));
    // An address outside every lent region fails as well.
    platform::putLe32(cdRequest, 6, 0x12345678);
    EXPECT_FALSE(int2f.control(platform::kInt2fReadSector, cdRequest, {}));

    // The stand-in only reads: a write request through 7305h fails.
    r = Win9xRegisters{};
    // All registers, carry included, are reset first so nothing from the INT 25h calls carries
    // over.
    r.eax = 0x7305;
    r.ecx = 0xFFFFFFFF;
    r.edx = 3;
    r.esi = 1;
    r.ebx = lentPacket.address();
    ASSERT_TRUE(vwin32.callRegisters(platform::kVwin32DriveInfo, r));
    EXPECT_TRUE(r.carry());
}

}  // namespace
}  // namespace diskio_test
