// Physical drives on the newer family: names of the numbers, floppy check-verify, 64 KiB pieces.

#include "support/DiskioFixture.h"

namespace diskio_test {
namespace {
using platform::FakeDrive;
using platform::OpenAccess;

// Each test starts the fake platform as the NT family, so drive numbers resolve to NT device names
// and every open and read the code makes is recorded in ns.
class PdiskioNt : public DiskioTest {
protected:
    void SetUp() override { start(platform::windowsNtVersion()); }
};

// Numbers 0 and 1 name A: and B:, and a number of 128 or more names PhysicalDrive(number − 128);
// for example, 130 opens PhysicalDrive2 and 255 opens PhysicalDrive127.
TEST_F(PdiskioNt, NumbersOpenTheirDeviceNamesAndTwoTo127NeverAnswer) {
    FakeDrive disk;
    // 1000 cylinders × 255 heads × 63 sectors gives the 16,065,000 total sectors checked below.
    disk.geometry = geometry(1000, 255, 63, 512, platform::kMediaFixed);
    for (const char* name : {"\\\\.\\PhysicalDrive0", "\\\\.\\PhysicalDrive2",
                             "\\\\.\\PhysicalDrive127", "\\\\.\\A:", "\\\\.\\B:"})
        ns.add(name, disk);
    struct Case {
        int number;
        const char* name;
    };
    for (const Case& c :
         {Case{128, "\\\\.\\PhysicalDrive0"}, Case{130, "\\\\.\\PhysicalDrive2"},
          Case{255, "\\\\.\\PhysicalDrive127"}, Case{0, "\\\\.\\A:"}, Case{1, "\\\\.\\B:"}}) {
        SCOPED_TRACE(c.number);
        ns.opens.clear();
        DriveGeometry g;
        ASSERT_TRUE(GetPhysicalDriveGeometry(c.number, g));
        ASSERT_EQ(ns.opens.size(), 1u);
        EXPECT_EQ(ns.opens[0].name, c.name);
        EXPECT_EQ(ns.opens[0].access, OpenAccess::QueryOnly);
        EXPECT_EQ(g.totalSectors, 1000u * 255 * 63);
    }
    // Only the floppy numbers get a check-verify, made once each in the order they were asked for;
    // the physical drives get none.
    EXPECT_EQ(ns.checkVerifies, (std::vector<std::string>{"\\\\.\\A:", "\\\\.\\B:"}));

    ns.opens.clear();
    // ns.opens was just cleared, so the empty check after the loop shows that 2 to 127, 256 and −1
    // are refused by both calls before any device name is opened.
    for (int number : {2, 3, 64, 127, 256, -1}) {
        DriveGeometry g;
        EXPECT_FALSE(GetPhysicalDriveGeometry(number, g)) << number;
        std::vector<std::uint8_t> dest(512);
        EXPECT_FALSE(ReadPhysicalSectors(number, 0, 1, dest)) << number;
    }
    EXPECT_TRUE(ns.opens.empty());
}

TEST_F(PdiskioNt, FloppyWithoutDiscStillAnswersItsGeometry) {
    FakeDrive floppy;
    // 80 × 2 × 18 = 2880 sectors; the geometry is expected even though mediaPresent is false.
    floppy.geometry = geometry(80, 2, 18, 512, platform::kMediaF3_1Pt44_512);
    floppy.mediaPresent = false;
    ns.add("\\\\.\\A:", floppy);
    DriveGeometry g;
    ASSERT_TRUE(GetPhysicalDriveGeometry(0, g));
    EXPECT_EQ(g.mediaKind, kGeoFloppy);
    EXPECT_EQ(g.totalSectors, 2880u);
}

// 129 is PhysicalDrive1. 300 sectors are 153,600 bytes, split into 65,536 + 65,536 + 22,528, which
// is three reads per call and six for both calls, yet only one unbuffered open.
TEST_F(PdiskioNt, ReadsIn64KiBPiecesAndKeepsTheDriveOpen) {
    ns.add("\\\\.\\PhysicalDrive1", patternDrive(1 << 20, 512));
    ns.add("\\\\.\\A:", patternDrive(1474560, 512, platform::kMediaF3_1Pt44_512));
    constexpr std::uint32_t kCount = 300;
    std::vector<std::uint8_t> dest(kCount * 512);
    ASSERT_TRUE(ReadPhysicalSectors(129, 3, kCount, dest));
    ASSERT_TRUE(ReadPhysicalSectors(129, 3, kCount, dest));
    EXPECT_EQ(opensOf("\\\\.\\PhysicalDrive1", OpenAccess::ReadUnbuffered), 1u);
    ASSERT_EQ(ns.reads.size(), 6u);
    EXPECT_EQ(ns.reads[0].offset, 3u * 512);
    EXPECT_EQ(ns.reads[0].length, 65536u);
    EXPECT_EQ(ns.reads[1].offset, 3u * 512 + 65536);
    EXPECT_EQ(ns.reads[2].length, kCount * 512 - 2 * 65536u);
    // A stride of 511 lands on different offsets within each sector and crosses every piece
    // boundary; patternByte is given the absolute device offset, which starts at 3 × 512.
    for (std::size_t i = 0; i < dest.size(); i += 511)
        ASSERT_EQ(dest[i], patternByte(3 * 512 + i)) << i;

    // Floppies are read through the system cache.
    ASSERT_TRUE(ReadPhysicalSectors(0, 0, 1, dest));
    EXPECT_EQ(opensOf("\\\\.\\A:", OpenAccess::Read), 1u);
    ASSERT_TRUE(ReadPhysicalSectors(129, 0, 1, dest));
    // A second unbuffered open of PhysicalDrive1 after reading A: means the open handle is only
    // reused while the same drive is read again.
    EXPECT_EQ(opensOf("\\\\.\\PhysicalDrive1", OpenAccess::ReadUnbuffered), 2u);
}

TEST_F(PdiskioNt, ShortFailedOrOversizedReadsFail) {
    ns.add("\\\\.\\PhysicalDrive0", patternDrive(200 * 512, 512));
    std::vector<std::uint8_t> dest(256 * 512);
    // 100 + 101 = 201 sectors, one past the 200-sector drive.
    EXPECT_FALSE(ReadPhysicalSectors(128, 100, 101, dest));  // past the end
    ns.find("\\\\.\\PhysicalDrive0")->badOffsets.insert(150 * 512);
    // Sector 150 lies inside the requested 0–198 range, so its failing offset fails the whole
    // read.
    EXPECT_FALSE(ReadPhysicalSectors(128, 0, 199, dest));
    const std::size_t readsBefore = ns.reads.size();
    // 257 sectors need 131,584 bytes but dest holds 131,072; the unchanged read count shows it is
    // refused before any device read.
    EXPECT_FALSE(ReadPhysicalSectors(128, 0, 257, dest));  // destination too short
    EXPECT_EQ(ns.reads.size(), readsBefore);
    EXPECT_FALSE(ReadPhysicalSectors(128, 0x1'0000'0001ULL, 1, dest));
    // The recorded offset shows the sector number is multiplied into a 64-bit offset without being
    // truncated to 32 bits, even though the read fails.
    EXPECT_EQ(ns.reads.back().offset, 0x1'0000'0001ULL * 512);
}

}  // namespace
}  // namespace diskio_test
