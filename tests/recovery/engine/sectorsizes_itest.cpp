// Media with 512-, 2048- and 4096-byte sectors, listed by the device list as a physical drive or
// a drive letter, on the fake namespace and as real loop devices: reads, a photo scan and a
// backup each see exactly the medium's bytes, its last sector included.

#include "ScanFixture.h"
#include "platform/devices/DeviceTable.h"
#include "platform/devices/LinuxDeviceNamespace.h"
#include "platform/testing/FakeDeviceNamespace.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/pdiskio.h"
#include "support/LoopDevice.h"

#include <random>
#include <sstream>

namespace {

// 2 MiB plus 12288 bytes is 2109440, a whole number of sectors for each tested size: 4120, 1030 or
// 515.
constexpr std::uint64_t kBytes = 2 * 1024 * 1024 + 3 * 4096;
// Photo headers at these byte offsets; the last one starts the medium's last sector.
constexpr std::uint64_t kFirstHeader = 3 * 4096;
// Both header offsets are multiples of 4096, so they start a sector at every tested sector size.
constexpr std::uint64_t kSecondHeader = 100 * 4096;

enum class Backend { Fake, Loop };

// A test's parameters: the device namespace, how the device list reaches the medium, and its
// sector size.
struct SizeCase {
    Backend backend;
    TAccessKind access;
    std::uint32_t sectorSize;
};

// Names a case such as "loop_letter_2048", used both as the test name suffix and when gtest prints
// the parameter.
std::string caseName(const SizeCase& c) {
    return std::string(c.backend == Backend::Fake ? "fake_" : "loop_") +
           (c.access == TAccessKind::PhysicalDrive ? "physical_" : "letter_") +
           std::to_string(c.sectorSize);
}

void PrintTo(const SizeCase& c, std::ostream* os) {
    *os << caseName(c);
}

// The logical and physical disk I/O units are initialized for each test and finalized before the
// base fixture tears down.
class SectorSizes : public ScanFixture, public ::testing::WithParamInterface<SizeCase> {
protected:
    void SetUp() override {
        ScanFixture::SetUp();
        LdiskioInitialize();
        PdiskioInitialize();
    }
    void TearDown() override {
        LdiskioFinalize();
        PdiskioFinalize();
        ScanFixture::TearDown();
    }

    // Bytes whose every sector differs, with odd bytes only, so that no header is found by
    // chance; then the three photo headers.
    std::vector<std::uint8_t> medium(std::uint32_t sectorSize) const {
        std::vector<std::uint8_t> bytes(kBytes);
        // Seeded by the sector size, so each size gets different bytes that stay the same from run
        // to run.
        std::mt19937 random(sectorSize);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random() | 1);
        // The third offset, kBytes minus the sector size, is the start of the medium's last
        // sector.
        for (std::uint64_t at : {kFirstHeader, kSecondHeader, kBytes - sectorSize})
            std::copy(kJpegHeader.begin(), kJpegHeader.end(),
                      bytes.begin() + static_cast<long>(at));
        return bytes;
    }
};

TEST_P(SectorSizes, ReadsScanAndBackupSeeTheMediumsBytes) {
    const SizeCase& c = GetParam();
    const std::uint32_t ss = c.sectorSize;
    const std::uint64_t sectors = kBytes / ss;
    const bool letter = c.access == TAccessKind::DriveLetter;
    const std::vector<std::uint8_t> bytes = medium(ss);

    std::unique_ptr<platform::DeviceNamespace> ns;
    std::unique_ptr<testsupport::LoopDevice> loop;
    if (c.backend == Backend::Fake) {
        auto fake = std::make_unique<platform::FakeDeviceNamespace>();
        platform::FakeDrive drive;
        drive.data = bytes;
        // The fake reports exactly the medium's sectors at size ss and a partition covering all
        // kBytes, under the name its access kind looks up.
        drive.geometry = platform::DiskGeometry{static_cast<std::int64_t>(sectors),
                                                platform::kMediaRemovable, 1, 1, ss};
        drive.partition =
            platform::PartitionInformation{0, static_cast<std::int64_t>(kBytes), 0, 0};
        fake->add(letter ? "\\\\.\\D:" : "\\\\.\\PhysicalDrive0", std::move(drive));
        fake->setDriveType('D', platform::DriveType::Removable);
        ns = std::move(fake);
    } else {
        // The loop backend writes the same bytes to a file and attaches it at size ss. If no loop
        // device can be attached, the test is skipped.
        const QString file = writeImage("medium.img", bytes.size(), {{0, bytes}});
        loop = std::make_unique<testsupport::LoopDevice>(file.toStdString(), ss);
        if (!loop->attached())
            GTEST_SKIP() << loop->skipReason();
        std::ostringstream err;
        ns = std::make_unique<platform::LinuxDeviceNamespace>(
            platform::parseDeviceTable(std::string(letter ? "[D]" : "[PhysicalDrive128]") +
                                           "\npath=" + loop->path() + "\nmedia=removable\n",
                                       "", "loop table", err));
        ASSERT_EQ(err.str(), "");
    }
    // Declared after ns and loop, so it is removed before the namespace and loop device it
    // installs are destroyed.
    platform::ScopedDeviceNamespace scope(*ns);

    TDeviceList list;
    list.detect();
    TDevice* device = nullptr;
    // Keeps the last listed device whose access kind matches the case.
    for (int i = 0; i < list.count(); ++i)
        if (list.getDevice(i)->accessKind == c.access)
            device = list.getDevice(i);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->bytesPerSector, ss);
    ASSERT_EQ(device->totalSec, sectors) << "every sector of the medium, the last one included";

    // Reads: single sectors, a run, the end; directly and through the read-ahead cache.
    const std::pair<std::uint64_t, std::uint32_t> runs[] = {
        {0, 1}, {1, 1}, {7, 33}, {sectors - 3, 3}};
    // Each run is read twice, once directly and once with a 16-sector read-ahead, so both paths
    // must return the same bytes up to the last sector.
    for (bool cached : {false, true}) {
        device->cacheAllowed = cached;
        device->readAhead = cached ? 16 : 0;
        for (const auto& [first, count] : runs) {
            SCOPED_TRACE(testing::Message() << (cached ? "cached " : "direct ") << first);
            std::vector<std::uint8_t> dest(std::size_t{count} * ss);
            ASSERT_TRUE(readSectors(*device, first, count, dest, true));
            EXPECT_TRUE(std::equal(dest.begin(), dest.end(),
                                   bytes.begin() + static_cast<long>(first * ss)));
        }
    }
    // Turned off again so the scan and the backup below do not depend on the cache settings of the
    // read loop.
    device->cacheAllowed = false;
    device->readAhead = 0;

    // The scan finds the three photos where they start, and nothing else.
    device->mountFileSystem();
    device->fullScan(kPhotos);
    // Each photo runs to the next header or the end. At 4096-byte sectors the starts are 3, 100
    // and 514, and the sizes are 397312, 1695744 and 4096 bytes.
    const std::uint64_t starts[] = {kFirstHeader / ss, kSecondHeader / ss, sectors - 1};
    const std::int64_t sizes[] = {static_cast<std::int64_t>(kSecondHeader - kFirstHeader),
                                  static_cast<std::int64_t>(kBytes - ss - kSecondHeader), ss};
    ASSERT_EQ(host_.count(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* found = dynamic_cast<const TRawFile*>(host_.files()[i]);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->startSector, starts[i]) << i;
        EXPECT_EQ(found->size, sizes[i]) << i;
    }

    // The backup equals the medium byte for byte.
    ASSERT_TRUE(device->saveImage(path("backup.img")));
    const QByteArray backup = readAll(path("backup.img"));
    ASSERT_EQ(static_cast<std::uint64_t>(backup.size()), kBytes);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(),
                           reinterpret_cast<const std::uint8_t*>(backup.constData())));
    // No prompt may appear: every read, the scan and the backup must succeed quietly.
    EXPECT_TRUE(prompts_.empty());
}

// Two backends, two access kinds and three sector sizes make 12 cases.
std::vector<SizeCase> allCases() {
    std::vector<SizeCase> cases;
    for (Backend backend : {Backend::Fake, Backend::Loop})
        for (TAccessKind access : {TAccessKind::PhysicalDrive, TAccessKind::DriveLetter})
            for (std::uint32_t size : {512u, 2048u, 4096u})
                cases.push_back({backend, access, size});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Media, SectorSizes, ::testing::ValuesIn(allCases()),
                         [](const auto& p) { return caseName(p.param); });

}  // namespace
