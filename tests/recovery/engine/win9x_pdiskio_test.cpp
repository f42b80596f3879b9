// Physical drives on the older family: INT13EXT.VXD requests byte for byte, the reset after a
// failed read, extended drive parameters and the BIOS get-drive-parameters decoding.

#include "platform/base/ByteOrder.h"
#include "support/Win9xFixture.h"

namespace diskio_test {
namespace {
using platform::putLe16;
using platform::putLe32;
using platform::putLe64;
using platform::Win9xCall;
using platform::Win9xRegisters;
using Bytes = std::vector<std::uint8_t>;

class PdiskioWin9x : public Win9xTest {
protected:
    void SetUp() override {
        Win9xTest::SetUp();
        start(platform::windows98Version());
    }
};

TEST_F(PdiskioWin9x, ReadsOneSectorPerRequestAndResetsTheDriveAfterAFailure) {
    std::uint32_t failAt = ~0u;
    int13ext = [&](const Win9xCall& call, std::span<std::uint8_t>) {
        EXPECT_EQ(call.code, platform::kInt13ExtReadSector);
        platform::LeReader in(call.input);
        if (*in.u32(1) == failAt)
            return false;
        auto buffer = lent(*in.u32(6), 512);
        std::fill(buffer.begin(), buffer.end(), std::uint8_t(*in.u32(1)));
        return true;
    };
    std::vector<Win9xRegisters> biosCalls;
    vwin32 = [&](std::uint32_t code, Win9xRegisters& r) {
        EXPECT_EQ(code, platform::kVwin32Int13);
        biosCalls.push_back(r);
        return true;
    };

    Bytes dest(3 * 512);
    ASSERT_TRUE(ReadPhysicalSectors(0x80, 5, 3, dest));
    auto calls = services.callsTo("INT13EXT");
    ASSERT_EQ(calls.size(), 3u);
    const std::uint32_t buffer = *platform::LeReader(calls[0].input).u32(6);
    // The transfer buffer is the unit's whole 256 KiB buffer.
    EXPECT_FALSE(lent(buffer, kPdiskioTransferBufferSize).empty());
    for (std::uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].input,
                  (Bytes{0x80, std::uint8_t(5 + i), 0, 0, 0, 1, std::uint8_t(buffer),
                         std::uint8_t(buffer >> 8), std::uint8_t(buffer >> 16),
                         std::uint8_t(buffer >> 24), 0}));
        EXPECT_EQ(dest[i * 512], 5 + i);
        EXPECT_EQ(dest[i * 512 + 511], 5 + i);
    }
    EXPECT_TRUE(biosCalls.empty());

    services.calls.clear();
    failAt = 21;
    EXPECT_FALSE(ReadPhysicalSectors(0x81, 20, 3, dest));
    EXPECT_EQ(services.callsTo("INT13EXT").size(), 2u);
    ASSERT_EQ(biosCalls.size(), 1u);
    EXPECT_EQ(biosCalls[0].eax & 0xFF00, 0u);  // AH = 00h: reset
    EXPECT_EQ(biosCalls[0].edx & 0xFF, 0x81u);

    // Nothing is asked for a range the request fields cannot carry or a short destination.
    services.calls.clear();
    EXPECT_FALSE(ReadPhysicalSectors(0x80, 1ULL << 32, 1, dest));
    EXPECT_FALSE(ReadPhysicalSectors(0x80, 0, 4, dest));
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(PdiskioWin9x, ExtendedDriveParametersGiveDiskGeometry) {
    std::uint16_t flags = 0;
    Bytes blockAtCall;
    int13ext = [&](const Win9xCall& call, std::span<std::uint8_t>) {
        EXPECT_EQ(call.code, platform::kInt13ExtDriveParameters);
        const std::uint32_t address = *platform::LeReader(call.input).u32(6);
        EXPECT_EQ(call.input,
                  (Bytes{0x81, 0, 0, 0, 0, 0, std::uint8_t(address), std::uint8_t(address >> 8),
                         std::uint8_t(address >> 16), std::uint8_t(address >> 24), 0}));
        auto block = lent(address, 30);
        blockAtCall.assign(block.begin(), block.end());
        putLe16(block, 2, flags);
        putLe32(block, 4, 16383);
        putLe32(block, 8, 16);
        putLe32(block, 12, 63);
        putLe64(block, 16, 0x1'2345'6789ULL);
        putLe16(block, 24, 512);
        return true;
    };
    struct Case {
        std::uint16_t flags;
        std::int16_t kind;
        std::int16_t removable;
    };
    for (const Case& c : {Case{0x0002, kGeoFixed, 0}, Case{0x0006, kGeoRemovable, 1}}) {
        flags = c.flags;
        DriveGeometry g;
        ASSERT_TRUE(GetPhysicalDriveGeometry(0x81, g));
        Bytes expectedBlock(30, 0);
        expectedBlock[0] = 30;  // the caller sets the block's size
        EXPECT_EQ(blockAtCall, expectedBlock);
        EXPECT_EQ(g.mediaKind, c.kind);
        EXPECT_EQ(g.removable, c.removable);
        EXPECT_EQ(g.cylinders, 16383u);
        EXPECT_EQ(g.heads, 16u);
        EXPECT_EQ(g.sectorsPerTrack, 63u);
        EXPECT_EQ(g.bytesPerSector, 512u);
        EXPECT_EQ(g.totalSectors, 0x1'2345'6789ULL);
    }
    int13ext = [](const Win9xCall&, std::span<std::uint8_t>) { return false; };
    DriveGeometry g;
    EXPECT_FALSE(GetPhysicalDriveGeometry(0x81, g));
    EXPECT_FALSE(GetPhysicalDriveGeometry(256, g));
}

TEST_F(PdiskioWin9x, BiosDriveParametersAreDecodedFromTheRegisters) {
    struct Case {
        int number;
        std::uint16_t cx, dx;
        bool carry;
        bool ok;
        std::int16_t kind;
        std::uint32_t cylinders, heads, sectors;
    };
    const Case cases[] = {
        {0, 0x4F12, 0x0101, false, true, kGeoFloppy, 80, 2, 18},  // 1.44 MB floppy
        {1, 0x2709, 0x0101, false, true, kGeoFloppy, 40, 2, 9},   // 360 KB floppy
        {5, 0xFFFF, 0xFE01, false, true, kGeoRemovable, 1024, 255, 63},
        {2, 0x0181, 0x0001, false, true, kGeoRemovable, 0x202, 1, 1},  // cylinder bits 8-9 in CL
        {0, 0x4F00, 0x0101, false, false, 0, 0, 0, 0},                 // no sectors per track
        {0, 0x4F12, 0x0101, true, false, 0, 0, 0, 0},                  // carry set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number * 0x10000 + c.cx);
        std::optional<Win9xRegisters> sent;
        vwin32 = [&](std::uint32_t code, Win9xRegisters& r) {
            EXPECT_EQ(code, platform::kVwin32Int13);
            sent = r;
            r.ecx = c.cx;
            r.edx = c.dx;
            return !c.carry;
        };
        services.opens.clear();
        DriveGeometry g;
        ASSERT_EQ(GetPhysicalDriveGeometry(c.number, g), c.ok);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->eax, 0x0800u);
        EXPECT_EQ(sent->edx, std::uint32_t(c.number));
        EXPECT_EQ(services.opens, std::vector<std::string>{"\\\\.\\vwin32"});
        if (!c.ok)
            continue;
        EXPECT_EQ(g.mediaKind, c.kind);
        EXPECT_EQ(g.removable, 1);
        EXPECT_EQ(g.cylinders, c.cylinders);
        EXPECT_EQ(g.heads, c.heads);
        EXPECT_EQ(g.sectorsPerTrack, c.sectors);
        EXPECT_EQ(g.bytesPerSector, 512u);
        EXPECT_EQ(g.totalSectors, std::uint64_t{c.cylinders} * c.heads * c.sectors);
    }
}

TEST_F(PdiskioWin9x, ExitUnloadsInt13ExtAndClosesTheOtherServices) {
    PdiskioFinalize();
    EXPECT_EQ(services.deletes, std::vector<std::string>{"\\\\.\\INT13EXT"});
    LdiskioFinalize();
    EXPECT_EQ(services.openHandles(), 0u);
    EXPECT_EQ(services.closes.size(), 2u);  // VWIN32 and INT2F.VXD
    EXPECT_EQ(platform::LinearAddressSpace::instance().lentCount(), 0u);
}

}  // namespace
}  // namespace diskio_test
