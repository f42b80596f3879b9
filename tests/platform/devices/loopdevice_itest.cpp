// Real block devices: loop devices with 512-, 2048- and 4096-byte sectors, registered through a
// device table and read through the drive names, compared with their backing files.

#include "platform/devices/DeviceTable.h"
#include "platform/devices/LinuxDeviceNamespace.h"
#include "platform/devices/LinuxRawHandle.h"
#include "support/LoopDevice.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace platform;
using testsupport::LoopDevice;

namespace {

// 4194304 + 12288 = 4206592 bytes is a whole number of 4096-byte sectors, so each sector size
// covers the whole file, and the last 100 bytes still read short.
constexpr std::size_t kSize = 4 * 1024 * 1024 + 3 * 4096;

class LoopDeviceRead : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        file = dir.path().toStdString() + "/backing.img";
        bytes.resize(kSize);
        // The seed is the sector size, so each instance has different bytes; each byte is the top
        // byte of a linear congruential state.
        std::uint32_t x = GetParam();
        for (auto& b : bytes) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<std::uint8_t>(x >> 24);
        }
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(kSize));
    }

    void expectReads(RawHandle& handle, unsigned sectorSize) {
        struct Case {
            std::uint64_t offset;
            std::size_t length;
            std::size_t misalign;
            std::size_t expected;
        };
        // The cases scale with the sector size: aligned, one sector, off by one byte, then an
        // offset of sectorSize - 1 with 3 sectors + 7 bytes, which touches five sectors, into a
        // destination shifted by 5, then the end.
        const Case cases[] = {
            {0, 4 * sectorSize, 0, 4 * sectorSize},
            {sectorSize, sectorSize, 0, sectorSize},
            {1, 1000, 0, 1000},
            {sectorSize - 1, 3 * sectorSize + 7, 5, 3 * sectorSize + 7},
            {kSize - 100, 4096, 0, 100},
            {kSize, 512, 0, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.offset);
            std::vector<std::uint8_t> storage(c.length + c.misalign);
            std::span<std::uint8_t> dest(storage.data() + c.misalign, c.length);
            auto n = handle.readAt(c.offset, dest);
            ASSERT_TRUE(n.has_value()) << std::strerror(errno);
            ASSERT_EQ(*n, c.expected);
            EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + static_cast<std::ptrdiff_t>(*n),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(c.offset)));
        }
    }

    QTemporaryDir dir;
    std::string file;
    std::vector<std::uint8_t> bytes;
};

TEST_P(LoopDeviceRead, ReadsThroughLetterAndPhysicalNumber) {
    const unsigned sectorSize = GetParam();
    LoopDevice loop(file, sectorSize);
    // The test is skipped, not failed, where a loop device cannot be attached.
    if (!loop.attached())
        GTEST_SKIP() << loop.skipReason();

    std::ostringstream err;
    // The base folder is empty because the loop path is absolute; there is no sectorSize key, so
    // the check below shows the size is read from the device.
    LinuxDeviceNamespace ns(
        parseDeviceTable("[D]\npath=" + loop.path() +
                             "\nmedia=removable\n[PhysicalDrive128]\npath=" + loop.path() + "\n",
                         "", "loop table", err));
    ASSERT_EQ(err.str(), "");
    ASSERT_NE(ns.map().letter('D'), nullptr);
    EXPECT_EQ(ns.map().letter('D')->sectorSize, sectorSize);

    auto letter = ns.open("\\\\.\\D:", OpenAccess::ReadUnbuffered);
    ASSERT_NE(letter, nullptr);
    auto* linux = dynamic_cast<LinuxRawHandle*>(letter.get());
    ASSERT_NE(linux, nullptr);
    // An unbuffered handle on a real block device is expected to report direct().
    EXPECT_TRUE(linux->direct());
    expectReads(*letter, sectorSize);
    auto g = letter->driveGeometry();
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->bytesPerSector, sectorSize);
    EXPECT_EQ(g->mediaType, kMediaRemovable);
    auto p = letter->partitionInfo();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->partitionLength, static_cast<std::int64_t>(kSize));
    EXPECT_TRUE(letter->checkVerify());
    EXPECT_EQ(ns.driveType("D:\\"), DriveType::Removable);

    // PhysicalDrive0 is number 128; with no media key it reads as Fixed below.
    auto physical = ns.open("\\\\.\\PhysicalDrive0", OpenAccess::Read);
    ASSERT_NE(physical, nullptr);
    expectReads(*physical, sectorSize);
    ASSERT_TRUE(physical->driveGeometry().has_value());
    EXPECT_EQ(physical->driveGeometry()->bytesPerSector, sectorSize);
    EXPECT_EQ(physical->driveGeometry()->mediaType, kMediaFixed);
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, LoopDeviceRead, ::testing::Values(512u, 2048u, 4096u));

// The program's own namespace, with the table named by the variable: the run's map holds the
// loop device and nothing of the machine.
TEST(LoopDeviceTable, SystemNamespaceHonoursTheVariable) {
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/backing.img";
    std::vector<char> data(1024 * 1024, 'x');
    std::ofstream(file, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    LoopDevice loop(file, 512);
    if (!loop.attached())
        GTEST_SKIP() << loop.skipReason();
    const std::string table = dir.path().toStdString() + "/table.ini";
    std::ofstream(table) << "[PhysicalDrive128]\npath=" << loop.path() << "\n";
    ::setenv(kDeviceTableVariable, table.c_str(), 1);

    // The table holds only a physical drive, so the run's map has no C: and none of the machine's
    // disks.
    DeviceNamespace& ns = deviceNamespace();
    EXPECT_EQ(ns.driveType("C:\\"), DriveType::NoRootDir);
    EXPECT_EQ(ns.open("\\\\.\\C:", OpenAccess::QueryOnly), nullptr);
    auto handle = ns.open("\\\\.\\PhysicalDrive0", OpenAccess::ReadUnbuffered);
    ASSERT_NE(handle, nullptr);
    std::vector<std::uint8_t> buffer(10);
    // A 10-byte read at offset 1000, on no sector boundary, through an unbuffered handle must
    // return all 10 bytes of the file's 'x's.
    ASSERT_EQ(handle->readAt(1000, buffer), std::optional<std::size_t>(10));
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(10, 'x'));
    ::unsetenv(kDeviceTableVariable);
}

}  // namespace
