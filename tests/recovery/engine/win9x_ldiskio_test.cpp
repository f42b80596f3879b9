// Drive letters on the older family: start-up messages, the packets sent to VWIN32 and
// INT2F.VXD byte for byte, the two get-device-parameters calls and the media-kind rules.

#include "platform/base/ByteOrder.h"
#include "support/Win9xFixture.h"

namespace diskio_test {
namespace {
using platform::putLe16;
using platform::putLe32;
using platform::Win9xCall;
using platform::Win9xRegisters;
using Bytes = std::vector<std::uint8_t>;

// Little-endian bytes of v, low byte first.
Bytes le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
// Joins the parts in order; together with le32 it builds the INT2F read input of drive byte,
// sector, count byte and address.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An open of \\.\INT2F.VXD that fails on its own stays silent because the copy in the program
// folder is tried next; only when both fail is a message shown, naming the folder path, and
// INT13EXT.VXD follows the same two steps without a suffix.
TEST_F(Win9xTest, StartUpMessagesNameTheServiceThatFailedToLoad) {
    struct Case {
        std::vector<std::string> failing;
        std::vector<QString> messages;
    };
    const Case cases[] = {
        {{}, {}},
        {{"\\\\.\\vwin32"}, {"Error loading \"VWIN32.VXD (INT25/26)\""}},
        {{"\\\\.\\INT2F.VXD"}, {}},  // found in the program folder instead
        {{"\\\\.\\INT2F.VXD", "/opt/tembrix/INT2F.VXD"},
         {"Error loading \"/opt/tembrix/INT2F.VXD\" (MSCDEX/CDFS)"}},
        {{"\\\\.\\INT13EXT.VXD", "/opt/tembrix/INT13EXT.VXD"},
         {"Error loading \"/opt/tembrix/INT13EXT.VXD\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing.empty() ? "none" : c.failing.back());
        // A fresh recorder per case, made current by the scope, so opens and handles are counted
        // for that case alone.
        platform::RecordingWin9xServices fresh;
        platform::ScopedWin9xServices scoped(fresh);
        for (const auto& name : c.failing)
            fresh.failOpen(name);
        prompts.clear();
        start(platform::windows98Version());

        std::vector<QString> texts;
        for (const auto& p : prompts) {
            texts.push_back(p.text);
            EXPECT_EQ(p.caption, "Error");
            EXPECT_EQ(p.icon, platform::PromptIcon::Warning);
            EXPECT_EQ(p.buttons, platform::PromptButtons::Ok);
            EXPECT_FALSE(p.hasOwner);
        }
        EXPECT_EQ(texts, c.messages);
        // vwin32 is opened first and INT2F.VXD second in every case, even when vwin32 fails.
        EXPECT_EQ(fresh.opens.front(), "\\\\.\\vwin32");
        EXPECT_EQ(fresh.opens[1], "\\\\.\\INT2F.VXD");
        LdiskioFinalize();
        PdiskioFinalize();
        EXPECT_EQ(fresh.openHandles(), 0u);
    }

    // The newer family opens none of these services.
    prompts.clear();
    start(platform::windowsNtVersion());
    EXPECT_TRUE(services.opens.empty());
    EXPECT_TRUE(prompts.empty());
}

// INT 25h on the first release of 95, INT 21h 7305h where FAT32 is known; same packet.
TEST_F(Win9xTest, AbsoluteReadSendsTheTenBytePacketThroughTheRightService) {
    struct Case {
        const char* name;
        platform::OsVersionInfo version;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"95", platform::windows95Version(false), platform::kVwin32Int25},
        {"95 B", platform::windows95Version(true), platform::kVwin32DriveInfo},
        {"98", platform::windows98Version(), platform::kVwin32DriveInfo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart(c.version);
        // Read before the calls so the final check covers buffers lent on the failing paths too.
        const std::size_t lentBefore = platform::LinearAddressSpace::instance().lentCount();
        Bytes dest(1024, 0);
        Win9xRegisters seen;
        Bytes packet;
        std::uint32_t code = 0;
        // The packet at ebx carries at bytes 6 to 9 the linear address lent for the caller's
        // buffer; it must map onto dest itself and cover exactly 1024 bytes, so the fill below
        // lands in dest directly.
        vwin32 = [&](std::uint32_t requestCode, Win9xRegisters& r) {
            code = requestCode;
            seen = r;
            packet = platform::RecordingWin9xServices::lentBytes(r.ebx, 10);
            const std::uint32_t address = *platform::LeReader(packet).u32(6);
            auto target = lent(address, 1024);
            EXPECT_EQ(target.data(), dest.data());
            EXPECT_FALSE(platform::LinearAddressSpace::instance().resolve(address, 1025));
            std::fill(target.begin(), target.end(), std::uint8_t{0xC3});
            return true;
        };
        // C: is drive 3, reading sector 0x01020304 and 2 sectors of 512 bytes. The packet starts
        // with the sector low byte first, 04 03 02 01, then the count 2 as 02 00.
        ASSERT_TRUE(ReadLogicalSectors(3, 0x01020304, 2, dest));
        EXPECT_EQ(code, c.code);
        ASSERT_EQ(packet.size(), 10u);
        EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 6), (Bytes{4, 3, 2, 1, 2, 0}));
        EXPECT_EQ(dest, Bytes(1024, 0xC3));
        EXPECT_TRUE(seen.carry());  // sent with the carry preset: an untouched block fails
        EXPECT_EQ(seen.edi, 0u);
        if (c.code == platform::kVwin32Int25) {
            EXPECT_EQ(seen.eax, 2u);  // drive index, 0 = A
            EXPECT_EQ(seen.ecx, 0xFFFFu);
            EXPECT_EQ(seen.edx, 0u);
        } else {
            EXPECT_EQ(seen.eax, 0x7305u);
            EXPECT_EQ(seen.ecx, 0xFFFFFFFFu);
            EXPECT_EQ(seen.edx, 3u);  // drive number, 1 = A
            EXPECT_EQ(seen.esi, 0u);  // read
        }

        // Returning false leaves the preset carry, which counts as failure; neither failure may
        // leave a buffer lent.
        vwin32 = [](std::uint32_t, Win9xRegisters&) { return false; };  // carry set
        EXPECT_FALSE(ReadLogicalSectors(3, 0, 2, dest));
        vwin32 = nullptr;  // the request itself fails
        EXPECT_FALSE(ReadLogicalSectors(3, 0, 2, dest));
        // Nothing a call lent stays lent after it.
        EXPECT_EQ(platform::LinearAddressSpace::instance().lentCount(), lentBefore);
    }
}

// Sector numbers must fit 32 bits: a start of 2^32, or 0xFFFFFFFF with 2 sectors ending at
// 0x100000000, is refused before any VWIN32 call, while 0xFFFFFFFF with 1 sector ends at the limit
// and goes through.
TEST_F(Win9xTest, SectorRangesBeyondThe32BitFieldFailWithoutARequest) {
    start(platform::windows98Version());
    vwin32 = [](std::uint32_t, Win9xRegisters&) { return true; };
    Bytes dest(1024);
    EXPECT_FALSE(ReadLogicalSectors(3, 1ULL << 32, 1, dest));
    EXPECT_FALSE(ReadLogicalSectors(3, 0xFFFFFFFFULL, 2, dest));
    EXPECT_TRUE(services.callsTo("vwin32").empty());
    EXPECT_TRUE(ReadLogicalSectors(3, 0xFFFFFFFFULL, 1, dest));
}

// Only drive index 4 (E:, drive number 5) answers as a CD-ROM. A read input holds the drive byte,
// the sector at offset 1, the count at 5 and the buffer address at 6; each 2048-byte sector is
// filled with its sector's low byte so their order shows in dest.
TEST_F(Win9xTest, CdRomLettersAreReadOneSectorPerRequestThroughInt2f) {
    start(platform::windows95Version(false));
    int failAtSector = -1;
    // Optional so that a failing size request can be scripted later.
    std::optional<std::uint32_t> volumeSize = 0x00054321;
    int2f = [&](const Win9xCall& call, std::span<std::uint8_t> out) {
        switch (call.code) {
            case platform::kInt2fIsCdRom:
                out[0] = call.input.at(0) == 4 ? 1 : 0;  // E: is the CD-ROM
                return true;
            case platform::kInt2fReadSector: {
                const std::uint32_t sector = *platform::LeReader(call.input).u32(1);
                if (int(sector) == failAtSector)
                    return false;
                auto target = lent(*platform::LeReader(call.input).u32(6), 2048);
                std::fill(target.begin(), target.end(), std::uint8_t(sector));
                return true;
            }
            case platform::kInt2fVolumeSize:
                if (!volumeSize)
                    return false;
                putLe32(out, 0, *volumeSize);
                return true;
        }
        return false;
    };
    // Other letters read through VWIN32 and succeed, so drive 3 below needs no INT2F read.
    vwin32 = [](std::uint32_t, Win9xRegisters&) { return true; };

    Bytes dest(3 * 2048);
    ASSERT_TRUE(ReadLogicalSectors(5, 100, 3, dest));
    auto calls = services.callsTo("INT2F");
    // One CD-ROM check, then one request per sector: 3 sectors give 4 calls.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].code, platform::kInt2fIsCdRom);
    EXPECT_EQ(calls[0].input, Bytes{4});
    EXPECT_EQ(calls[0].outputSize, 1u);
    // Each later read's address is 2048 bytes past the one before, so the three requests fill one
    // contiguous lent region.
    const std::uint32_t base = *platform::LeReader(calls[1].input).u32(6);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[1 + i].code, platform::kInt2fReadSector);
        EXPECT_EQ(calls[1 + i].input, cat({{4}, le32(100 + i), {1}, le32(base + i * 2048)}));
        EXPECT_EQ(dest[i * 2048], 100 + i);
        EXPECT_EQ(dest[i * 2048 + 2047], 100 + i);
    }

    // The answer is remembered for the letter until another letter comes.
    ASSERT_TRUE(ReadLogicalSectors(5, 0, 1, dest));
    ASSERT_TRUE(ReadLogicalSectors(3, 0, 1, dest));
    ASSERT_TRUE(ReadLogicalSectors(5, 0, 1, dest));
    std::vector<Bytes> asked;
    for (const auto& call : services.callsTo("INT2F"))
        if (call.code == platform::kInt2fIsCdRom)
            asked.push_back(call.input);
    EXPECT_EQ(asked, (std::vector<Bytes>{{4}, {2}, {4}}));

    // The first failing sector ends the call; a short destination is refused outright.
    services.calls.clear();
    // From sector 10 with 11 failing, 10 is read, 11 fails and 12 is never asked: 2 calls, with no
    // CD-ROM check since 5 is still the remembered letter. Then 4 sectors need 8192 bytes against
    // the 6144 in dest, so nothing is sent and the count stays 2.
    failAtSector = 11;
    EXPECT_FALSE(ReadLogicalSectors(5, 10, 3, dest));
    EXPECT_EQ(services.callsTo("INT2F").size(), 2u);
    EXPECT_FALSE(ReadLogicalSectors(5, 0, 4, dest));
    EXPECT_EQ(services.callsTo("INT2F").size(), 2u);

    // Geometry: always usable, 2048-byte sectors, 358400 when the size is unknown.
    DriveGeometry g;
    // The volume-size request sends the drive index and wants 5 bytes back, whose 32-bit count at
    // offset 0 becomes totalSectors.
    ASSERT_TRUE(GetLogicalDriveGeometry(5, g));
    EXPECT_EQ(g.mediaKind, kGeoCdRom);
    EXPECT_EQ(g.removable, 1);
    EXPECT_EQ(g.bytesPerSector, 2048u);
    EXPECT_EQ(g.totalSectors, 0x54321u);
    EXPECT_EQ(services.calls.back().input, Bytes{4});
    EXPECT_EQ(services.calls.back().outputSize, 5u);
    volumeSize.reset();
    ASSERT_TRUE(GetLogicalDriveGeometry(5, g));
    EXPECT_EQ(g.totalSectors, 358400u);
    EXPECT_EQ(g.bytesPerSector, 2048u);
}

// One scripted get-device-parameters answer; the defaults, type 5 with attribute 1, give a fixed,
// non-removable drive. fails makes the handler report failure after the block has been filled.
struct ParameterBlock {
    std::uint8_t type = 5;
    std::uint16_t attributes = 1;
    std::uint16_t cylinders = 0;
    std::uint16_t heads = 0;
    std::uint16_t sectorsPerTrack = 0;
    std::uint16_t bytesPerSector = 512;
    std::uint16_t sectors16 = 0;
    std::uint32_t sectors32 = 0;
    bool fails = false;
};

// Byte 0 is left alone: the code under test sets it, and the fixture records it in specials.
void fill(std::span<std::uint8_t> block, const ParameterBlock& p) {
    block[1] = p.type;
    putLe16(block, 2, p.attributes);
    putLe16(block, 4, p.cylinders);
    putLe16(block, 7, p.bytesPerSector);
    putLe16(block, 15, p.sectors16);
    putLe16(block, 20, p.sectorsPerTrack);
    putLe16(block, 22, p.heads);
    putLe32(block, 28, p.sectors32);
}

// Each call must be IOCTL 440Dh with 0860h for drive number 3; the 38-byte block at edx is
// answered from answers in call order, so a test scripts one answer per call and answers.at fails
// on an extra one.
class DeviceParameters : public Win9xTest {
protected:
    void SetUp() override {
        Win9xTest::SetUp();
        start(platform::windows98Version());
        vwin32 = [this](std::uint32_t code, Win9xRegisters& r) {
            EXPECT_EQ(code, platform::kVwin32DosIoctl);
            EXPECT_EQ(r.eax, 0x440Du);
            EXPECT_EQ(r.ecx, 0x0860u);
            EXPECT_EQ(r.ebx, 3u);  // C:, 1 = A
            auto block = lent(r.edx, 38);
            if (block.empty())
                return false;
            specials.push_back(block[0]);
            const ParameterBlock& answer = answers.at(specials.size() - 1);
            fill(block, answer);
            return !answer.fails;
        };
    }
    std::vector<ParameterBlock> answers;
    std::vector<std::uint8_t> specials;
};

// The first call is sent with byte 0 set to 1, the second with 0. The count candidates compete:
// 100 × 16 × 63 = 100800 beats 90000 in the first call, and 300000 in the second beats both; the
// sector size takes the larger 2048.
TEST_F(DeviceParameters, TwoCallsAndTheLargestCountAndSectorSizeWin) {
    answers = {{5, 1, 100, 16, 63, 512, 0, 90000},  // medium: C × H × S = 100800 is largest
               {5, 1, 10, 2, 9, 2048, 0, 300000}};  // defaults: 32-bit count is largest
    DriveGeometry g;
    ASSERT_TRUE(GetLogicalDriveGeometry(3, g));
    EXPECT_EQ(specials, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(g.totalSectors, 300000u);
    EXPECT_EQ(g.bytesPerSector, 2048u);
    EXPECT_EQ(g.cylinders, 10u);  // geometry of the last call
    EXPECT_EQ(g.heads, 2u);
    EXPECT_EQ(g.sectorsPerTrack, 9u);
    EXPECT_EQ(g.mediaKind, kGeoFixed);
    EXPECT_EQ(g.removable, 0);

    specials.clear();
    // The first call's 16-bit 2880 beats the second's 1 × 1 × 1 = 1.
    answers = {{5, 1, 10, 2, 9, 512, 2880, 0}, {5, 1, 1, 1, 1, 512, 0, 0}};
    ASSERT_TRUE(GetLogicalDriveGeometry(3, g));
    EXPECT_EQ(g.totalSectors, 2880u);  // the 16-bit count of the first call

    // Only the success of the last call counts.
    specials.clear();
    // A usable first answer does not rescue a failing second call, and a failing first call leaves
    // the second's 1440 in force.
    answers = {{5, 1, 10, 2, 9, 512, 2880, 0}, {.fails = true}};
    EXPECT_FALSE(GetLogicalDriveGeometry(3, g));
    specials.clear();
    answers = {{.fails = true}, {5, 1, 10, 2, 9, 512, 1440, 0}};
    ASSERT_TRUE(GetLogicalDriveGeometry(3, g));
    EXPECT_EQ(g.totalSectors, 1440u);
}

// In every case removable is 1 exactly when the attribute is 0, while the type alone picks the
// kind except for 6 and 9, which turn unknown with attribute 1; type 5 stays fixed either way.
TEST_F(DeviceParameters, DeviceTypeAndAttributeGiveTheMediaKind) {
    struct Case {
        std::uint8_t type;
        std::uint16_t attributes;
        std::int16_t kind;
        std::int16_t removable;
    };
    const Case cases[] = {
        {5, 1, kGeoFixed, 0},     {5, 0, kGeoFixed, 1},   {6, 0, kGeoRemovable, 1},
        {9, 0, kGeoRemovable, 1}, {6, 1, kGeoUnknown, 0}, {9, 1, kGeoUnknown, 0},
        {0, 0, kGeoFloppy, 1},    {7, 0, kGeoFloppy, 1},  {8, 1, kGeoFloppy, 0},
        {10, 0, kGeoUnknown, 1},
    };
    for (const Case& c : cases) {
        // Trace key type × 10 + attributes: 61 is type 6 with attribute 1.
        SCOPED_TRACE(int(c.type) * 10 + c.attributes);
        specials.clear();
        // Both calls answer alike, so the kind does not hang on which call sets it.
        answers = {{c.type, c.attributes, 80, 2, 18, 512, 2880, 0},
                   {c.type, c.attributes, 80, 2, 18, 512, 2880, 0}};
        DriveGeometry g;
        ASSERT_TRUE(GetLogicalDriveGeometry(3, g));
        EXPECT_EQ(g.mediaKind, c.kind);
        EXPECT_EQ(g.removable, c.removable);
    }
}

}  // namespace
}  // namespace diskio_test
