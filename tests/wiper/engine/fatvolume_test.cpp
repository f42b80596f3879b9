// The FAT layer of the scrubber on volumes made by hand: the type by the standard cluster-count
// limits, damaged boot sectors refused with a reason, the FAT's plausibility, chains (end marks,
// bad clusters, loops) and writes that never leave the directory areas of a held volume.

#include <gtest/gtest.h>

#include "FatTestSupport.h"
#include "wiper/engine/fat/FatVolume.h"

namespace {

using fattest::Geometry;
using fattest::MemoryFatDevice;

// One row of the type table: a cluster count, whether the boot sector is built with the FAT32
// layout, and the type the volume must settle on; the name also becomes the test's name through
// the generator at the end of the instantiation.
struct TypeCase {
    const char* name;
    std::uint32_t clusters;
    bool fat32Layout;
    FsType type;  // Unknown: refused
};

class FatTypeDecision : public testing::TestWithParam<TypeCase> {};

TEST_P(FatTypeDecision, FollowsTheStandardClusterLimits) {
    const TypeCase& c = GetParam();
    MemoryFatDevice device(fattest::bootSector(fattest::geometryFor(c.clusters, c.fat32Layout)));
    device.reportedSize = UINT64_MAX;  // only the boot sector is held in memory
    FatVolume volume(device);
    ASSERT_TRUE(volume.ReadBootSector()) << volume.Error().toStdString();
    // DecideFatType is called only after ReadBootSector has succeeded, and its result is kept so
    // the cluster count can be checked first in either branch.
    const bool decided = volume.DecideFatType();
    // The count is checked before the branch, so it must be worked out from the boot sector even
    // when the type is then refused.
    EXPECT_EQ(volume.ClusterCount(), c.clusters);
    if (c.type == FsType::Unknown) {
        EXPECT_FALSE(decided);
        EXPECT_TRUE(volume.Error().contains("layout")) << volume.Error().toStdString();
    } else {
        ASSERT_TRUE(decided) << volume.Error().toStdString();
        EXPECT_EQ(volume.Type(), c.type);
    }
}

// The first four cases sit on each side of a limit: 4084 clusters is FAT12 and 4085 FAT16, 65524
// is FAT16 and 65525 FAT32. The last two pair a layout with a count of the other kind, 4000 under
// the FAT32 layout and 65525 without it, and both must be refused with "layout" in the error.
INSTANTIATE_TEST_SUITE_P(
    Limits, FatTypeDecision,
    testing::Values(TypeCase{"Fat12Last", 4084, false, FsType::Fat12},
                    TypeCase{"Fat16First", 4085, false, FsType::Fat16},
                    TypeCase{"Fat16Last", 65524, false, FsType::Fat16},
                    TypeCase{"Fat32First", 65525, true, FsType::Fat32},
                    TypeCase{"Fat32LayoutTooFewClusters", 4000, true, FsType::Unknown},
                    TypeCase{"Fat16LayoutTooManyClusters", 65525, false, FsType::Unknown}),
    [](const auto& p) { return std::string(p.param.name); });

// With the FAT32 layout the root is a cluster chain starting where rootCluster points, here 5, so
// no sectors are set aside for a fixed root and data starts right after the reserved sectors and
// the two copies of the FAT.
TEST(FatVolumeGeometry, Fat32TakesTheThirtyTwoBitTotalAndTheRootCluster) {
    Geometry g = fattest::geometryFor(70000, true);
    g.rootCluster = 5;
    MemoryFatDevice device(fattest::bootSector(g));
    device.reportedSize = UINT64_MAX;
    FatVolume volume(device);
    ASSERT_TRUE(volume.ReadBootSector() && volume.DecideFatType());
    EXPECT_EQ(volume.TotalSectors(), g.totalSectors);
    EXPECT_EQ(volume.RootStart(), 5u);
    EXPECT_EQ(volume.RootDirSectors(), 0u);
    EXPECT_EQ(volume.FirstDataSector(), g.reserved + 2 * g.fatSectors32);
}

// A damage function either changes the geometry before the image is built or fills the device's
// bytes itself.
struct DamageCase {
    const char* name;
    void (*damage)(Geometry&, MemoryFatDevice&);
};

class DamagedBootSector : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedBootSector, IsRefusedWithAReasonAndNothingIsWritten) {
    Geometry g = fattest::geometryFor(5000, false);
    MemoryFatDevice device({});
    GetParam().damage(g, device);
    // The image is built from the geometry only when the damage did not put bytes on the device,
    // so cases that made their own bytes keep them.
    if (device.bytes.empty())
        device.bytes = fattest::image(g);
    // The bytes are copied before Prepare so the check after it shows that nothing on the device
    // changed, not just that no write was recorded.
    const std::vector<std::uint8_t> before = device.bytes;
    FatVolume volume(device);
    EXPECT_FALSE(volume.Prepare());
    EXPECT_FALSE(volume.Error().isEmpty());
    EXPECT_FALSE(volume.FatLoaded());
    EXPECT_TRUE(device.writes.empty());
    EXPECT_EQ(device.bytes, before);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedBootSector,
    testing::Values(
        DamageCase{"ZeroBytesPerSector",
                   [](Geometry& g, MemoryFatDevice&) { g.bytesPerSector = 0; }},
        DamageCase{"OddBytesPerSector",
                   [](Geometry& g, MemoryFatDevice&) { g.bytesPerSector = 1000; }},
        DamageCase{"SectorsPerClusterNotAPowerOfTwo",
                   [](Geometry& g, MemoryFatDevice&) { g.sectorsPerCluster = 3; }},
        DamageCase{"NoFats", [](Geometry& g, MemoryFatDevice&) { g.fats = 0; }},
        DamageCase{"NoReservedSectors", [](Geometry& g, MemoryFatDevice&) { g.reserved = 0; }},
        DamageCase{"FatsLargerThanTheVolume",
                   [](Geometry& g, MemoryFatDevice&) { g.fatSectors16 = 40000; }},
        DamageCase{"FatTooSmallForTheClusters",
                   [](Geometry& g, MemoryFatDevice&) { g.fatSectors16 = 2; }},
        DamageCase{"VolumeLargerThanItsMedium",
                   [](Geometry& g, MemoryFatDevice& d) {
                       // The image is made whole and then cut to half its size, so the boot sector
                       // claims sectors the medium does not have.
                       d.bytes = fattest::image(g);
                       d.bytes.resize(d.bytes.size() / 2);
                   }},
        DamageCase{"Fat32RootOutsideTheVolume",
                   [](Geometry& g, MemoryFatDevice&) {
                       // The geometry is replaced by a FAT32 one whose root cluster is 1, below
                       // cluster 2, where the data area starts.
                       g = fattest::geometryFor(70000, true);
                       g.rootCluster = 1;
                   }},
        DamageCase{"Unreadable", [](Geometry&, MemoryFatDevice& d) { d.bytes.assign(100, 0); }}),
    [](const auto& p) { return std::string(p.param.name); });

// A FAT16 volume of 5000 clusters whose FAT is set by the test.
class Fat16Volume : public testing::Test {
protected:
    // 5000 lies between 4085 and 65524, so the volume is FAT16.
    static constexpr std::uint32_t kClusters = 5000;
    Geometry g_ = fattest::geometryFor(kClusters, false);
    // Members are initialised in the order they are declared: g_ is needed to build device_'s
    // image, and volume_ takes device_.
    MemoryFatDevice device_{fattest::image(g_)};
    FatVolume volume_{device_};

    // Entries 0 and 1 are not clusters; they are filled before every test so only the entries a
    // test sets vary.
    void SetUp() override {
        set(0, 0xFFF8);
        set(1, 0xFFFF);
    }
    // A FAT16 entry is two little-endian bytes, and the first FAT follows the reserved sectors of
    // 512 bytes, so cluster 7's entry lies 14 bytes into that FAT.
    void set(std::uint32_t cluster, std::uint16_t value) {
        platform::putLe16(device_.bytes, std::size_t{g_.reserved} * 512 + cluster * 2, value);
    }
    // Returns -1 when the boot sector or the type is refused, otherwise what LoadFat returns; it
    // can be called again after entries change, to load the FAT anew.
    int load() {
        if (!volume_.ReadBootSector() || !volume_.DecideFatType())
            return -1;
        return volume_.LoadFat();
    }
};

// Data clusters are numbered from 2, so with 5000 of them the last is 5001 and an end mark there
// is plausible; cluster 7 pointing to 5002 is beyond the volume, so the FAT is refused and
// FatLoaded turns false.
TEST_F(Fat16Volume, LastClusterInUseIsPlausibleAPointerBeyondItIsNot) {
    set(kClusters + 1, 0xFFFF);
    EXPECT_EQ(load(), FatVolume::kLoaded);
    set(kClusters + 1, 0);
    set(7, static_cast<std::uint16_t>(kClusters + 2));
    EXPECT_EQ(load(), FatVolume::kImplausible);
    EXPECT_FALSE(volume_.FatLoaded());
}

TEST_F(Fat16Volume, ChainsEndOnAnEndMarkAndNeverRunInACircle) {
    set(5, 0xFFF8);  // one cluster, end mark
    set(6, 0xFFF7);  // bad cluster
    set(7, 8);       // 7 -> 8 -> 9 -> 7
    set(8, 9);
    set(9, 7);
    set(10, 11);  // 10 -> 11 -> free
    ASSERT_EQ(load(), FatVolume::kLoaded);
    // The single cluster of chain 5 counts 512 bytes, one sector per cluster in this geometry;
    // bad, looping, free-ended, reserved and out-of-range starts are all refused.
    std::uint64_t bytes = 0;
    EXPECT_TRUE(volume_.GetChainSize(5, bytes));
    EXPECT_EQ(bytes, 512u);
    EXPECT_FALSE(volume_.GetChainSize(6, bytes));
    EXPECT_FALSE(volume_.GetChainSize(7, bytes));
    EXPECT_TRUE(volume_.Error().contains("loops")) << volume_.Error().toStdString();
    EXPECT_FALSE(volume_.GetChainSize(10, bytes));
    EXPECT_FALSE(volume_.GetChainSize(0, bytes));
    EXPECT_FALSE(volume_.GetChainSize(kClusters + 2, bytes));
    std::vector<std::uint8_t> buffer(4096);
    // Writing along the looping chain writes nothing and returns 0, and the device records no
    // write.
    EXPECT_EQ(volume_.WriteClusters(7, buffer), 0);
    EXPECT_TRUE(device_.writes.empty());
}

TEST_F(Fat16Volume, WritesReachOnlyTheDirectoryAreasOfAHeldVolume) {
    ASSERT_EQ(load(), FatVolume::kLoaded);
    const std::vector<std::uint8_t> sector(512, 0xAB);
    // LockedWrite returns the number of sectors written; the boot sector, the first FAT and a
    // sector past the end are each refused.
    EXPECT_EQ(volume_.LockedWrite(0, 1, sector), 0);                // boot sector
    EXPECT_EQ(volume_.LockedWrite(g_.reserved, 1, sector), 0);      // first FAT
    EXPECT_EQ(volume_.LockedWrite(g_.totalSectors, 1, sector), 0);  // past the end
    EXPECT_TRUE(device_.writes.empty());
    // The root directory's first sector is accepted, and the one recorded write lands at its byte
    // offset, RootStart times 512.
    EXPECT_EQ(volume_.LockedWrite(volume_.RootStart(), 1, sector), 1);
    ASSERT_EQ(device_.writes.size(), 1u);
    EXPECT_EQ(device_.writes[0].first, std::uint64_t{volume_.RootStart()} * 512);
    device_.writable = false;  // not held
    EXPECT_EQ(volume_.LockedWrite(volume_.RootStart(), 1, sector), 0);
    EXPECT_EQ(device_.writes.size(), 1u);
}

}  // namespace
