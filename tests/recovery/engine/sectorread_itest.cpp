// Sectors of real loop devices with 512-, 2048- and 4096-byte sectors, read through the drive
// letter and physical drive units, compared with the backing file.

#include "platform/devices/DeviceTable.h"
#include "platform/devices/LinuxDeviceNamespace.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/pdiskio.h"
#include "support/LoopDevice.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

using namespace platform;

class LoopSectorRead : public ::testing::TestWithParam<unsigned> {};

TEST_P(LoopSectorRead, LetterAndPhysicalReadsEqualTheBackingFile) {
    const unsigned sectorSize = GetParam();
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/card.img";
    constexpr std::size_t kSize = 6 * 1024 * 1024;
    std::vector<std::uint8_t> bytes(kSize);
    std::uint32_t x = sectorSize;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(kSize));

    testsupport::LoopDevice loop(file, sectorSize);
    if (!loop.attached())
        GTEST_SKIP() << loop.skipReason();

    std::ostringstream err;
    LinuxDeviceNamespace ns(parseDeviceTable(
        "[D]\npath=" + loop.path() + "\nmedia=removable\n[PhysicalDrive128]\npath=" + loop.path() +
            "\nmedia=removable\n",
        "", "loop table", err));
    ASSERT_EQ(err.str(), "");
    ScopedDeviceNamespace scope(ns);
    LdiskioInitialize();
    PdiskioInitialize();

    DriveGeometry geometry;
    ASSERT_TRUE(GetLogicalDriveGeometry(4, geometry));
    EXPECT_EQ(geometry.bytesPerSector, sectorSize);
    EXPECT_EQ(geometry.totalSectors, kSize / sectorSize);  // to the last sector

    // Runs at the start, in the middle, a run longer than one transfer piece, and the end.
    const std::uint64_t sectors = kSize / sectorSize;
    const struct {
        std::uint64_t first;
        std::uint16_t count;
    } runs[] = {{0, 1}, {7, 33}, {1, static_cast<std::uint16_t>(sectors - 2)}, {sectors - 3, 3}};
    for (const auto& r : runs) {
        SCOPED_TRACE(r.first);
        std::vector<std::uint8_t> dest(std::size_t{r.count} * sectorSize);
        ASSERT_TRUE(ReadLogicalSectors(4, r.first, r.count, dest));
        EXPECT_TRUE(std::equal(dest.begin(), dest.end(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(r.first * sectorSize)));
    }
    // Past the end fails instead of returning something.
    std::vector<std::uint8_t> dest(sectorSize);
    EXPECT_FALSE(ReadLogicalSectors(4, sectors, 1, dest));

    // The physical drive unit addresses 512-byte units whatever the device's sector size.
    std::vector<std::uint8_t> phys(512 * 9);
    ASSERT_TRUE(ReadPhysicalSectors(128, 5, 9, phys));
    EXPECT_TRUE(std::equal(phys.begin(), phys.end(), bytes.begin() + 5 * 512));

    LdiskioFinalize();
    PdiskioFinalize();
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, LoopSectorRead, ::testing::Values(512u, 2048u, 4096u));
