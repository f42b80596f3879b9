// Drive letters on the newer family: geometry rules, reads through the transfer buffer, the
// kept-open volume handle.

#include "support/DiskioFixture.h"

#include <algorithm>

namespace diskio_test {
namespace {
using platform::FakeDrive;
using platform::OpenAccess;

class LdiskioNt : public DiskioTest {
protected:
    void SetUp() override { start(platform::windowsNtVersion()); }
};

TEST_F(LdiskioNt, TotalComesFromPartitionLengthInTheVolumesSectorSize) {
    constexpr std::int64_t kGiB = 1LL << 30;
    struct Case {
        std::uint32_t sectorSize;
        std::optional<std::int64_t> partitionLength;
        std::uint64_t expected;
    };
    // Every sector of the volume counts, the last one included.
    const Case cases[] = {
        {512, kGiB, 2097152},
        {2048, kGiB, kGiB / 2048},
        {4096, 3 * kGiB, 3 * kGiB / 4096},
        {512, 6LL << 40, (6ULL << 40) / 512},    // beyond 32 bits of sectors
        {512, kGiB + 511, 2097152},              // a part sector at the end is no sector
        {512, std::nullopt, 1000ULL * 16 * 63},  // no partition: cylinders × heads × sectors
        {512, 100, 1000ULL * 16 * 63},           // less than one sector: geometry stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sectorSize);
        FakeDrive drive;
        drive.geometry = geometry(1000, 16, 63, c.sectorSize, platform::kMediaFixed);
        if (c.partitionLength)
            drive.partition = platform::PartitionInformation{0, *c.partitionLength, 63, 1};
        ns.add("\\\\.\\C:", drive);
        ns.setDriveType('C', platform::DriveType::Fixed);
        DriveGeometry g;
        ASSERT_TRUE(GetLogicalDriveGeometry(3, g));
        EXPECT_EQ(g.totalSectors, c.expected);
        EXPECT_EQ(g.bytesPerSector, c.sectorSize);
        EXPECT_EQ(g.cylinders, 1000u);
        EXPECT_EQ(g.heads, 16u);
        EXPECT_EQ(g.sectorsPerTrack, 63u);
    }
    EXPECT_EQ(opensOf("\\\\.\\C:", OpenAccess::Read), std::size(cases));
}

// Media types of the geometry answer map to kinds the same way for letters and physical drives.
TEST_F(LdiskioNt, MediaTypeGivesKindAndRemovableForLettersAndPhysicalDrives) {
    struct Case {
        std::uint32_t mediaType;
        std::int16_t kind;
        std::int16_t removable;
    };
    const Case cases[] = {
        {platform::kMediaUnknown, kGeoUnknown, 0},
        {platform::kMediaRemovable, kGeoRemovable, 1},
        {platform::kMediaFixed, kGeoFixed, 0},
        {1, kGeoFloppy, 1},
        {platform::kMediaF3_1Pt44_512, kGeoFloppy, 1},
        {13, kGeoFloppy, 1},
        {22, kGeoFloppy, 1},
        {23, kGeoUnknown, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaType);
        FakeDrive drive;
        drive.geometry = geometry(80, 2, 18, 512, c.mediaType);
        ns.add("\\\\.\\F:", drive);
        ns.add("\\\\.\\PhysicalDrive0", drive);
        for (bool physical : {false, true}) {
            DriveGeometry g;
            ASSERT_TRUE(physical ? GetPhysicalDriveGeometry(128, g)
                                 : GetLogicalDriveGeometry(6, g));
            EXPECT_EQ(g.mediaKind, c.kind);
            EXPECT_EQ(g.removable, c.removable);
            EXPECT_EQ(g.totalSectors, 80u * 2 * 18);
        }
    }
}

TEST_F(LdiskioNt, CdLetterAnswersFromCdGeometryAndFailsWithoutDisc) {
    FakeDrive cd;
    cd.cdGeometry = geometry(300, 64, 32, 2048, platform::kMediaRemovable);
    ns.add("\\\\.\\E:", cd);
    ns.setDriveType('E', platform::DriveType::CdRom);

    DriveGeometry g;
    ASSERT_TRUE(GetLogicalDriveGeometry(5, g));
    EXPECT_EQ(g.mediaKind, kGeoCdRom);
    EXPECT_EQ(g.removable, 1);
    EXPECT_EQ(g.bytesPerSector, 2048u);
    EXPECT_EQ(g.totalSectors, 300u * 64 * 32);

    ns.find("\\\\.\\E:")->mediaPresent = false;
    EXPECT_FALSE(GetLogicalDriveGeometry(5, g));
    EXPECT_EQ(g.mediaKind, kGeoCdRom);
    EXPECT_EQ(g.bytesPerSector, 2048u);
    EXPECT_EQ(g.totalSectors, 358400u);
}

TEST_F(LdiskioNt, MissingLetterOrFailedGeometryIsNotUsable) {
    DriveGeometry g;
    EXPECT_FALSE(GetLogicalDriveGeometry(7, g));  // nothing named G:
    FakeDrive noGeometry;
    ns.add("\\\\.\\G:", noGeometry);
    EXPECT_FALSE(GetLogicalDriveGeometry(7, g));
    EXPECT_FALSE(GetLogicalDriveGeometry(0, g));
    EXPECT_FALSE(GetLogicalDriveGeometry(27, g));
}

// Reads go in pieces of at most 1000 sectors and never more than the transfer buffer holds.
TEST_F(LdiskioNt, ReadsInPiecesThatFitTheTransferBuffer) {
    for (std::uint32_t sectorSize : {512u, 2048u, 4096u}) {
        SCOPED_TRACE(sectorSize);
        constexpr std::uint16_t kCount = 2500;
        constexpr std::uint64_t kFirst = 7;
        ns.add("\\\\.\\D:", patternDrive((kFirst + kCount) * sectorSize, sectorSize));
        ns.reads.clear();
        LdiskioFinalize();  // forget the kept handle and its sector size
        LdiskioInitialize();

        std::vector<std::uint8_t> dest(std::size_t{kCount} * sectorSize);
        ASSERT_TRUE(ReadLogicalSectors(4, kFirst, kCount, dest));

        const std::uint64_t maxPiece =
            std::min<std::uint64_t>(1000, kLdiskioTransferBufferSize / sectorSize) * sectorSize;
        std::uint64_t expectedOffset = kFirst * sectorSize;
        for (const auto& read : ns.reads) {
            EXPECT_LE(read.length, maxPiece);
            EXPECT_EQ(read.offset, expectedOffset);
            expectedOffset += read.length;
        }
        EXPECT_EQ(expectedOffset, (kFirst + kCount) * sectorSize);
        EXPECT_EQ(ns.reads.front().length, maxPiece);
        for (std::size_t i = 0; i < dest.size(); i += 4093)
            ASSERT_EQ(dest[i], patternByte(kFirst * sectorSize + i)) << i;
    }
}

TEST_F(LdiskioNt, KeepsOneVolumeOpenAndReplacesItForAnotherLetter) {
    ns.add("\\\\.\\C:", patternDrive(1 << 20, 512));
    ns.add("\\\\.\\D:", patternDrive(1 << 20, 2048));
    std::vector<std::uint8_t> dest(4096);
    ASSERT_TRUE(ReadLogicalSectors(3, 0, 8, dest));
    ASSERT_TRUE(ReadLogicalSectors(3, 8, 8, dest));
    EXPECT_EQ(opensOf("\\\\.\\C:", OpenAccess::ReadUnbuffered), 1u);

    ASSERT_TRUE(ReadLogicalSectors(4, 1, 2, dest));  // D: has 2048-byte sectors
    EXPECT_EQ(opensOf("\\\\.\\D:", OpenAccess::ReadUnbuffered), 1u);
    EXPECT_EQ(ns.reads.back().offset, 2048u);
    EXPECT_EQ(ns.reads.back().length, 4096u);
    EXPECT_EQ(dest[0], patternByte(2048));

    ASSERT_TRUE(ReadLogicalSectors(3, 1, 1, dest));
    EXPECT_EQ(opensOf("\\\\.\\C:", OpenAccess::ReadUnbuffered), 2u);
    EXPECT_EQ(ns.reads.back().offset, 512u);
}

TEST_F(LdiskioNt, ShortFailedOrOversizedReadsFail) {
    ns.add("\\\\.\\C:", patternDrive(64 * 512, 512));
    std::vector<std::uint8_t> dest(16 * 512);
    EXPECT_FALSE(ReadLogicalSectors(3, 60, 8, dest));  // runs past the end: a short piece

    ns.find("\\\\.\\C:")->badOffsets.insert(10 * 512);
    EXPECT_FALSE(ReadLogicalSectors(3, 8, 4, dest));
    EXPECT_TRUE(ReadLogicalSectors(3, 11, 4, dest));

    // A destination shorter than the sectors asked for is refused before anything is read.
    const std::size_t readsBefore = ns.reads.size();
    std::vector<std::uint8_t> small(3 * 512);
    EXPECT_FALSE(ReadLogicalSectors(3, 0, 4, small));
    EXPECT_EQ(ns.reads.size(), readsBefore);

    // Sector numbers are 64-bit: the byte offset keeps its high part.
    EXPECT_FALSE(ReadLogicalSectors(3, 0x123456789ULL, 1, dest));
    EXPECT_EQ(ns.reads.back().offset, 0x123456789ULL * 512);
    EXPECT_FALSE(ReadLogicalSectors(3, ~0ULL, 1, dest));  // offset beyond 64 bits
    EXPECT_FALSE(ReadLogicalSectors(9, 0, 1, dest));      // no such letter
}

}  // namespace
}  // namespace diskio_test
