// The full scan's batches: every sector is examined once, in order, with the 64 sectors from its
// start (fewer at the device end), and every sector is read from the device exactly once.

#include "ScanFixture.h"
#include "platform/testing/FakeDeviceNamespace.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/rawfs.h"
#include "support/LogCapture.h"

#include <algorithm>

using namespace platform;

namespace {

// One record per examineSector call: the sector number, the bytes handed over, and whether those
// bytes equal the device contents starting at that sector.
struct Examined {
    std::uint64_t sector;
    std::size_t available;
    bool dataMatches;
};

// The raw volume, recording what the scan hands to examineSector.
class RecordingDrive : public TRawdrive {
public:
    // contents_ is held by reference, so the vector must outlive the drive; here it refers to the
    // data stored in ns.
    RecordingDrive(TDevice* device, const std::vector<std::uint8_t>& contents)
        : TRawdrive(device), contents_(contents) {}
    void examineSector(std::uint64_t sector, std::span<const std::uint8_t> data,
                       int scanMode) override {
        const std::size_t at = sector * kSector;
        // A slice that would run past the contents counts as a mismatch and is not compared.
        const bool same = at + data.size() <= contents_.size() &&
                          std::equal(data.begin(), data.end(),
                                     contents_.begin() + static_cast<std::ptrdiff_t>(at));
        examined.push_back({sector, data.size(), same});
        // Forwarding to the base class keeps the scan's own handling of the sector in place.
        TRawdrive::examineSector(sector, data, scanMode);
    }
    std::vector<Examined> examined;

private:
    const std::vector<std::uint8_t>& contents_;
};

struct BatchCase {
    std::uint32_t readAhead;
    std::uint64_t sectors;
};

void PrintTo(const BatchCase& c, std::ostream* os) {
    *os << "readAhead " << c.readAhead << ", " << c.sectors << " sectors";
}

class ScanBatches : public ScanFixture, public ::testing::WithParamInterface<BatchCase> {
protected:
    // Ldiskio is set up after the fixture and torn down before it, in reverse order.
    void SetUp() override {
        ScanFixture::SetUp();
        LdiskioInitialize();
    }
    void TearDown() override {
        LdiskioFinalize();
        ScanFixture::TearDown();
    }
    FakeDeviceNamespace ns;
    // Declared after ns, so it is destroyed first and ns stays installed for as long as the scope
    // is active.
    ScopedDeviceNamespace nsScope{ns};
};

TEST_P(ScanBatches, ExamineAndReadEverySectorOnce) {
    const auto [readAhead, sectors] = GetParam();
    FakeDrive drive;
    drive.data.resize(sectors * kSector);
    for (std::size_t i = 0; i < drive.data.size(); ++i)
        drive.data[i] = static_cast<std::uint8_t>((i / kSector) * 7 + i % 253);
    drive.geometry =
        DiskGeometry{static_cast<std::int64_t>(sectors), kMediaRemovable, 1, 1, kSector};
    const std::vector<std::uint8_t>& contents = ns.add("\\\\.\\F:", std::move(drive)).data;

    TDevice device;
    device.accessKind = TAccessKind::DriveLetter;
    // Drive letters are numbered from 1, so F is 6.
    device.driveNumber = 'F' - 'A' + 1;
    device.totalSec = sectors;
    device.bytesPerSector = kSector;
    device.readAhead = readAhead;
    device.cacheAllowed = true;
    // device.rawDrive takes ownership; drive_ remains a plain pointer so the records can be read
    // after the scan.
    auto* drive_ = new RecordingDrive(&device, contents);
    device.rawDrive.reset(drive_);

    device.fullScan(kPhotos);

    ASSERT_EQ(drive_->examined.size(), sectors);
    for (std::uint64_t s = 0; s < sectors; ++s) {
        const Examined& e = drive_->examined[s];
        ASSERT_EQ(e.sector, s);
        // With 65 sectors, sector 0 gets 64 sectors, while sector 64 gets only 1 because the
        // device ends there.
        EXPECT_EQ(e.available, std::min<std::uint64_t>(64, sectors - s) * kSector) << s;
        EXPECT_TRUE(e.dataMatches) << "sector " << s;
    }

    // A read-ahead of 0 counts as 1 and is capped at 2048; no single read may span more than n +
    // 64 sectors.
    const std::uint64_t n = std::clamp<std::uint64_t>(readAhead, 1, 2048);
    std::vector<int> reads(sectors, 0);
    for (const FakeRead& r : ns.reads) {
        ASSERT_EQ(r.offset % kSector, 0u);
        ASSERT_LE(r.length, (n + 64) * kSector);
        // Every sector a read covers is tallied; a count of exactly 1 means batches neither reread
        // nor skip sectors.
        for (std::uint64_t s = r.offset / kSector; s < (r.offset + r.length) / kSector; ++s)
            ++reads[s];
    }
    for (std::uint64_t s = 0; s < sectors; ++s)
        ASSERT_EQ(reads[s], 1) << "sector " << s;
    EXPECT_TRUE(device.cacheAllowed) << "the cache setting comes back after the scan";
    EXPECT_FALSE(StatusDialog->Visible());
}

std::vector<BatchCase> batchCases() {
    std::vector<BatchCase> cases;
    for (std::uint32_t readAhead : {0u, 2048u}) {
        // The sizes sit on batch edges: for n = 2048 they are 2111, 2112, 2113 and 4160, and for n
        // = 1 the small sizes repeat.
        const std::uint64_t n = std::max<std::uint32_t>(readAhead, 1);
        for (std::uint64_t sectors : {std::uint64_t{1}, std::uint64_t{64}, std::uint64_t{65},
                                      n + 63, n + 64, n + 65, 2 * n + 64})
            cases.push_back({readAhead, sectors});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScanBatches, ::testing::ValuesIn(batchCases()));

// A small device is not timed: its read-ahead stays 0, so its scan reads one sector per batch.
TEST_F(ScanFixture, MountingASmallDeviceLeavesItsReadAheadAtZero) {
    LogCapture log;
    auto device = openImage(writeImage("small.img", 2047 * kSector));
    // Discards the entries logged while the image was opened, so only the mount's entries are
    // compared.
    log.take();
    device->mountFileSystem();
    EXPECT_EQ(device->readAhead, 0u);
    EXPECT_EQ(log.take(), (QStringList{"TDevice.mountFileSystem", "TDevice.mountFileSystem done"}));
}

}  // namespace
