// The erase of a whole medium, run by run: run lengths, retries, sectors left as they were and
// how they are reported; and which media may be erased at all, from a made-up machine.

#include "mac/engine/EraseRefusal.h"
#include "mac/engine/EraseRun.h"
#include "mac/engine/MacLog.h"
#include "support/MadeUpMachine.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

using namespace mac;

namespace {

// A medium in memory whose bad sectors fail every write that covers them; a write may be cut
// short to at most shortWrite sectors.
class MemoryMedium : public GCustomDevice {
public:
    MemoryMedium(std::uint64_t sectors, std::int32_t size) : data(sectors * size, 0xAA) {
        setBytesPerSector(size);
        setTotalSec(sectors);
    }

    std::uint32_t writeSectors(std::span<const std::uint8_t> buffer, std::uint64_t first,
                               std::uint32_t count) override {
        writes.emplace_back(first, count);
        for (std::uint64_t s = first; s < first + count; ++s)
            if (bad.count(s) || s >= totalSec())
                return 0;
        const std::uint32_t n = std::min(count, shortWrite);
        const auto size = static_cast<std::size_t>(bytesPerSector());
        EXPECT_GE(buffer.size(), n * size);
        std::copy_n(buffer.begin(), n * size,
                    data.begin() + static_cast<std::ptrdiff_t>(first * size));
        return n;
    }

    bool zeroExcept(const std::set<std::uint64_t>& kept) const {
        const auto size = static_cast<std::size_t>(bytesPerSector());
        for (std::uint64_t s = 0; s < totalSec(); ++s) {
            const auto begin = data.begin() + static_cast<std::ptrdiff_t>(s * size);
            const std::uint8_t want = kept.count(s) ? 0xAA : 0;
            if (!std::all_of(begin, begin + static_cast<std::ptrdiff_t>(size),
                             [want](std::uint8_t b) { return b == want; }))
                return false;
        }
        return true;
    }

    std::vector<std::uint8_t> data;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> writes;
    std::set<std::uint64_t> bad;
    std::uint32_t shortWrite = 0xffffffff;
};

struct EraseRunCase {
    const char* what;
    std::uint64_t sectors;
    std::int32_t secAtOnce;
    std::int32_t retryCount;
    std::set<std::uint64_t> bad;
    std::uint32_t shortWrite;
    std::set<std::uint64_t> kept;  // sectors left as they were
    std::uint64_t errors;          // failed attempts
    QString skippedText;
    qsizetype loggedStretches;  // log lines: one per stretch of failed writes
};

void PrintTo(const EraseRunCase& c, std::ostream* os) {
    *os << c.what;
}

class EraseRuns : public ::testing::TestWithParam<EraseRunCase> {};

std::set<std::uint64_t> range(std::uint64_t first, std::uint64_t last) {
    std::set<std::uint64_t> s;
    for (std::uint64_t i = first; i <= last; ++i)
        s.insert(i);
    return s;
}

TEST_P(EraseRuns, WritesZerosAndKeepsCountOfWhatItCouldNot) {
    const EraseRunCase& c = GetParam();
    MemoryMedium medium(c.sectors, 512);
    medium.bad = c.bad;
    medium.shortWrite = c.shortWrite;
    QStringList log;
    const ScopedMacLogSink sink([&log](const QString& line) { log << line; });
    EraseRun run(medium, c.sectors, 512, c.secAtOnce, c.retryCount);
    int alerts = 0;
    run.onFirstFailure = [&] { ++alerts; };
    int lastPercent = 0;
    std::size_t steps = 0;
    while (!run.done()) {
        run.step();
        EXPECT_GE(run.percent(), lastPercent);
        lastPercent = run.percent();
        ASSERT_LT(++steps, 10000u);
    }
    EXPECT_EQ(run.position(), c.sectors);
    EXPECT_EQ(run.percent(), 100);
    EXPECT_TRUE(medium.zeroExcept(c.kept));
    EXPECT_EQ(run.skippedSectors(), c.kept.size());
    EXPECT_EQ(run.errorCount(), c.errors);
    EXPECT_EQ(alerts, c.errors > 0 ? 1 : 0);
    EXPECT_EQ(log.size(), c.loggedStretches) << log.join('\n').toStdString();
    EXPECT_EQ(run.skippedText(), c.skippedText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EraseRuns,
    ::testing::Values(
        EraseRunCase{"SevenFullRunsAndOneOf104", 1000, 128, 1, {}, 0xffffffff, {}, 0, "", 0},
        // Without retries a failed run leaves its first sector; every run that still covers the
        // bad sector fails, so the sectors up to it are left too.
        EraseRunCase{"NoRetrySkipsOneSectorPerFailedRun",
                     1000,
                     128,
                     0,
                     {300},
                     0xffffffff,
                     range(256, 300),
                     45,
                     "256-300",
                     1},
        // One retry writes the sectors before the bad one singly; only the bad one is left.
        EraseRunCase{
            "RetryLeavesOnlyTheBadSector", 1000, 128, 1, {300}, 0xffffffff, {300}, 46, "300", 1},
        EraseRunCase{"ShortWritesAdvanceByWhatWasWritten", 100, 16, 1, {}, 5, {}, 0, "", 0},
        EraseRunCase{"TwoBadPlaces",
                     64,
                     8,
                     2,
                     {3, 4, 40},
                     0xffffffff,
                     {3, 4, 40},
                     3 * 3 + 3 + 1 * 3,
                     "3-4, 40",
                     2}),
    [](const auto& p) { return std::string(p.param.what); });

// Whole runs are written in batches of up to 4 MiB (8192 sectors of 512 bytes, 64 runs of 128).
TEST(EraseRun, WritesBatchesOfWholeRuns) {
    MemoryMedium medium(20000, 512);
    EraseRun run(medium, 20000, 512, 128, 1);
    while (!run.done())
        run.step();
    const std::vector<std::pair<std::uint64_t, std::uint32_t>> expected{
        {0, 8192}, {8192, 8192}, {16384, 3616}};
    EXPECT_EQ(medium.writes, expected);
    EXPECT_TRUE(medium.zeroExcept({}));
}

// A batch that is not taken goes run by run: the runs before the bad sector are written whole,
// and past the failed batch the erase writes batches again.
TEST(EraseRun, AFailedBatchGoesRunByRun) {
    MemoryMedium medium(20000, 512);
    medium.bad = {300};
    EraseRun run(medium, 20000, 512, 128, 0);
    while (!run.done())
        run.step();
    ASSERT_GE(medium.writes.size(), 4u);
    EXPECT_EQ(medium.writes[0], std::make_pair(std::uint64_t{0}, std::uint32_t{8192}));
    EXPECT_EQ(medium.writes[1], std::make_pair(std::uint64_t{0}, std::uint32_t{128}));
    EXPECT_EQ(medium.writes[2], std::make_pair(std::uint64_t{128}, std::uint32_t{128}));
    // Run by run up to the end of the failed batch (301 + 62 runs), then batches again.
    const std::vector<std::pair<std::uint64_t, std::uint32_t>> tail{{8237, 8192}, {16429, 3571}};
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), medium.writes.end() - 2));
    EXPECT_EQ(run.skippedText(), "256-300");
    EXPECT_TRUE(medium.zeroExcept(range(256, 300)));
}

TEST(EraseRun, AMediumThatTakesNoWriteIsReportedWholeAndLoggedOnce) {
    MemoryMedium medium(4000, 512);
    medium.bad = range(0, 3999);
    QStringList log;
    const ScopedMacLogSink sink([&log](const QString& line) { log << line; });
    {
        EraseRun run(medium, 4000, 512, 16, 1);
        while (!run.done())
            run.step();
        EXPECT_EQ(run.skippedSectors(), 4000u);
        EXPECT_EQ(run.skippedText(), "0-3999");
        EXPECT_EQ(run.errorCount(), 8000u);
    }
    EXPECT_TRUE(medium.zeroExcept(range(0, 3999)));
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0],
              "Error writing sectors: 0-3999, failed tries: 8000, sectors left as they "
              "were: 4000");
}

// An erase stopped inside a stretch of failed writes still logs the stretch.
TEST(EraseRun, AStoppedEraseLogsItsOpenStretch) {
    MemoryMedium medium(100, 512);
    medium.bad = range(10, 99);
    QStringList log;
    const ScopedMacLogSink sink([&log](const QString& line) { log << line; });
    {
        EraseRun run(medium, 100, 512, 10, 0);
        for (int i = 0; i < 5; ++i)
            run.step();
        EXPECT_TRUE(log.isEmpty());
    }
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("Error writing sectors: 10-"));
}

TEST(EraseRun, ManySkippedPlacesAreShortened) {
    MemoryMedium medium(40, 512);
    for (std::uint64_t s = 0; s < 40; s += 2)
        medium.bad.insert(s);
    EraseRun run(medium, 40, 512, 1, 0);
    while (!run.done())
        run.step();
    EXPECT_EQ(run.skipped().size(), 20u);
    EXPECT_EQ(run.skippedText(3), "0, 2, 4, ...");
    EXPECT_TRUE(medium.zeroExcept(medium.bad));
}

// The made-up machine: which of its devices the erase refuses, and why.
struct RefusalCase {
    const char* what;
    const char* majMin;  // empty: a device the list did not find
    std::string says;    // empty: allowed
    // Changes the machine first: a process whose mount table cannot be read.
    bool unreadableNamespace = false;
};

// Process 4242 ("keeper") in a mount namespace of its own whose table cannot be read.
void addUnreadableNamespace(const FakeBlockTree& t) {
    t.file("proc/4242/comm", "keeper\n");
    t.file("proc/4242/stat",
           "4242 (keeper) S 1 4242 4242 0 -1 4194560 0 0 0 0 0 0 0 0 20 0 1 0 777 0 0\n");
    t.file("proc/4242/maps", "");
    std::filesystem::create_directories(t.path("proc/4242/fd"));
    std::filesystem::create_directories(t.path("proc/4242/mountinfo"));
    t.link("proc/4242/ns/mnt", "mnt:[4026532999]");
}

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.what;
}

class EraseRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(EraseRefusals, AskTheCatalogueFirst) {
    const RefusalCase& c = GetParam();
    FakeBlockTree t;
    buildMadeUpMachine(t);
    if (c.unreadableNamespace)
        addUnreadableNamespace(t);
    GStorageDevice device;
    device.setFilePath("/dev/whatever");
    if (*c.majMin) {
        unsigned major = 0;
        unsigned minor = 0;
        ASSERT_EQ(std::sscanf(c.majMin, "%u:%u", &major, &minor), 2);
        device.setDeviceNumber(major, minor);
    }
    const std::string refusal = eraseRefusalText(eraseRefusal(device, t.roots())).toStdString();
    if (c.says.empty())
        EXPECT_EQ(refusal, "");
    else
        EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
}

INSTANTIATE_TEST_SUITE_P(
    MadeUpMachine, EraseRefusals,
    ::testing::Values(
        RefusalCase{"UnmountedDisk", "8:16", ""}, RefusalCase{"UnmountedLoop", "7:0", ""},
        RefusalCase{"DiskWithAMountedPartition", "8:32", "sdc1 is mounted on /media/user/CARD"},
        RefusalCase{"MountedPartition", "8:33", "sdc1 is mounted on /media/user/CARD"},
        RefusalCase{"PartitionUnderADmDevice", "8:65", "is in use by"},
        RefusalCase{"StartUpDisk", "259:0", "nvme0n1 is on the start-up disk"},
        RefusalCase{"StartUpPartition", "259:1", "nvme0n1p1 is on the start-up disk"},
        RefusalCase{"SwapDisk", "8:0", "sda is on the start-up disk"},
        RefusalCase{"GoneDevice", "8:96", "no block device 8:96 is present"},
        RefusalCase{"NotAMedium", "252:0", "is not a storage medium"},
        RefusalCase{"NotFromTheList", "", "/dev/whatever was not found by the device list"},
        RefusalCase{"AMountTableThatCannotBeRead", "8:16",
                    "sdb is in use: the mount table of keeper (process 4242) cannot be read",
                    true}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
