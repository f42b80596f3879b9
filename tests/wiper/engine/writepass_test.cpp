/*
 * Tests WritePass, which fills a file of a given size with the bytes of one pass, against models
 * built in this file. modelBlocks splits the size into ever smaller blocks. modelBytes fills each
 * block afresh: from the start of the pattern, or from a PassRandom seeded with the test second.
 * modelRuns gives the write calls WritePass should make, in chunks of kPassRunSize. The tests
 * check the writes, the bytes, the single flush, one gate check and one progress addition per run,
 * how faults and stops end the pass, and that a PassLease lets only one holder write at a time.
 */
#include <gtest/gtest.h>

#include <array>

#include "WipeTestSupport.h"
#include "wiper/engine/passes/WritePass.h"

namespace {

// The blocks of a pass as a plain reading of the rule: as many 64 KiB blocks as fit, then
// 8 KiB, 1 KiB and 128-byte blocks for what is left, then single bytes.
std::vector<WriteCall> modelBlocks(std::uint64_t size) {
    std::vector<WriteCall> blocks;
    std::uint64_t at = 0;
    // at never exceeds size, so size - at cannot wrap. Worked example for 70000: one 65536 block
    // leaves 4464. That is too little for 8192, so four 1024 blocks follow and leave 368. Two 128
    // blocks leave 112, and 112 single bytes finish it, as the SplitsSeventyThousandBytes test
    // expects.
    for (std::uint64_t block : {65536u, 8192u, 1024u, 128u, 1u})
        for (; size - at >= block; at += block)
            blocks.push_back({at, static_cast<std::size_t>(block)});
    return blocks;
}

// The bytes of a pass: each block starts the pattern (or a fresh random block) anew.
std::vector<std::uint8_t> modelBytes(std::uint64_t size, int mode,
                                     const std::vector<std::uint8_t>& pattern) {
    std::vector<std::uint8_t> bytes(size);
    PassRandom random;
    // The tests give WritePass a clock that returns kTestSecond. Seeding with that value lets the
    // random model match. The stream is seeded once, so each random block continues it rather than
    // repeating it.
    random.seed(kTestSecond);
    for (const WriteCall& b : modelBlocks(size)) {
        // i starts at 0 in every block, so a 3-byte pattern restarts at each block edge. Byte
        // 65535 is i = 65535 with 65535 % 3 = 0, so it holds 0x92, and byte 65536 begins a new
        // block with 0x92 again.
        auto out = std::span(bytes).subspan(b.offset, b.length);
        // In the model, mode 0 is random, mode 1 repeats pattern[0], and any other mode cycles the
        // whole pattern.
        if (mode == 0)
            random.fill(out);
        else
            for (std::size_t i = 0; i < b.length; ++i)
                out[i] = pattern[mode == 1 ? 0 : i % pattern.size()];
    }
    return bytes;
}

// The writes of a pass: runs of kPassRunSize bytes, the last one shorter.
std::vector<WriteCall> modelRuns(std::uint64_t size) {
    std::vector<WriteCall> runs;
    // Size 0 gives no runs. 2 * kPassRunSize + 70000 gives two full runs and a final one of 70000
    // bytes.
    for (std::uint64_t at = 0; at < size; at += kPassRunSize)
        runs.push_back(
            {at, static_cast<std::size_t>(std::min<std::uint64_t>(kPassRunSize, size - at))});
    return runs;
}

struct PassCase {
    std::uint64_t size;
    int mode;
};

// gtest prints this in failure messages instead of the raw bytes of the struct.
void PrintTo(const PassCase& c, std::ostream* os) {
    *os << "size " << c.size << ", mode " << c.mode;
}

class WritePassTest : public testing::TestWithParam<PassCase> {};

TEST_P(WritePassTest, WritesTheBytesOfTheBlockRuleInRuns) {
    const auto [size, mode] = GetParam();
    const std::vector<std::uint8_t> pattern =
        mode == 3 ? std::vector<std::uint8_t>{0x92, 0x49, 0x24} : std::vector<std::uint8_t>{0x5A};
    MemoryWipeFile file(0);
    RecordingProgress progress;
    StopAtGate gate;
    PassLease lease;
    ASSERT_TRUE(lease.held());
    // The fields are in order progress, gate, driveMode and clock.
    const PassContext context{&progress, &gate, false, [] { return kTestSecond; }};

    ASSERT_TRUE(WritePass(lease, pattern, mode, file, size, context).done());

    const auto runs = modelRuns(size);
    EXPECT_EQ(file.writes, runs);
    EXPECT_TRUE(file.data == modelBytes(size, mode, pattern));
    // Exactly one flush, after all the writes; the gate is checked once per run; progress receives
    // each run's length; with driveMode false the elapsed time is never refreshed.
    EXPECT_EQ(file.flushCount, 1);
    EXPECT_EQ(gate.checks, static_cast<int>(runs.size()));
    std::vector<std::uint64_t> lengths;
    for (const WriteCall& r : runs)
        lengths.push_back(r.length);
    EXPECT_EQ(progress.added, lengths);
    EXPECT_EQ(progress.elapsedRefreshes, 0);
}

std::vector<PassCase> allCases() {
    std::vector<PassCase> cases;
    // The sizes sit on both sides of the 128 and 65536 block edges and around whole runs. Mode 2
    // is not among the cases.
    for (std::uint64_t size : {std::uint64_t{0}, std::uint64_t{127}, std::uint64_t{128},
                               std::uint64_t{65535}, std::uint64_t{65536}, std::uint64_t{70000},
                               std::uint64_t{100000}, kPassRunSize, 2 * kPassRunSize + 70000})
        for (int mode : {0, 1, 3})
            cases.push_back({size, mode});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SizesAndModes, WritePassTest, testing::ValuesIn(allCases()),
                         [](const auto& p) {
                             // Produces names such as size70000_mode3.
                             return "size" + std::to_string(p.param.size) + "_mode" +
                                    std::to_string(p.param.mode);
                         });

TEST(WritePass, SplitsSeventyThousandBytesAsTheRuleSays) {
    const auto blocks = modelBlocks(70000);
    std::vector<std::size_t> lengths;
    for (const WriteCall& b : blocks)
        lengths.push_back(b.length);
    std::vector<std::size_t> expected{65536, 1024, 1024, 1024, 1024, 128, 128};
    expected.insert(expected.end(), 112, 1);
    EXPECT_EQ(lengths, expected);
}

TEST(WritePass, RestartsAThreeBytePatternAtEveryBlock) {
    MemoryWipeFile file(0);
    PassLease lease;
    const std::array<std::uint8_t, 3> pattern{0x92, 0x49, 0x24};
    // 65536 + 127 is one full block and then 127 one-byte blocks. Each of those restarts the
    // pattern, so all 127 bytes are 0x92.
    ASSERT_TRUE(WritePass(lease, pattern, 3, file, 65536 + 127, PassContext{}).done());
    EXPECT_EQ(file.data[65535], 0x92);
    EXPECT_EQ(file.data[65536], 0x92);
    EXPECT_EQ(std::count(file.data.begin() + 65536, file.data.end(), 0x92), 127);
}

TEST(WritePass, ContinuesShortWritesWhereTheyStopped) {
    MemoryWipeFile file(0);
    // Each write stores only part of what it is given. The pass must carry on from where the last
    // write stopped to end with all 70000 bytes.
    file.shortWrites = true;
    PassLease lease;
    const std::uint8_t one[] = {0x33};
    ASSERT_TRUE(WritePass(lease, one, 1, file, 70000, PassContext{}).done());
    EXPECT_EQ(file.data, std::vector<std::uint8_t>(70000, 0x33));
}

TEST(WritePass, InDriveModeRefreshesTheElapsedTimeForEveryRun) {
    MemoryWipeFile file(0);
    RecordingProgress progress;
    PassLease lease;
    const std::uint8_t zero[] = {0};
    PassContext context;
    context.progress = &progress;
    context.driveMode = true;
    ASSERT_TRUE(WritePass(lease, zero, 1, file, 70000, context).done());
    // In drive mode nothing is added per run, and this pass makes a single elapsed-time refresh.
    EXPECT_TRUE(progress.added.empty());
    EXPECT_EQ(progress.elapsedRefreshes, 1);
}

TEST(WritePass, RandomPassesOfTheSameSecondWriteTheSameBytes) {
    PassLease lease;
    std::uint64_t now = kTestSecond;
    // The clock reads now by reference, so the increment below changes the seed used by the third
    // pass.
    const PassContext context{nullptr, nullptr, false, [&] { return now; }};
    MemoryWipeFile first(0), second(0), later(0);
    ASSERT_TRUE(WritePass(lease, {}, 0, first, 100000, context).done());
    ASSERT_TRUE(WritePass(lease, {}, 0, second, 100000, context).done());
    now += 1;
    ASSERT_TRUE(WritePass(lease, {}, 0, later, 100000, context).done());
    EXPECT_EQ(first.data, second.data);
    EXPECT_NE(first.data, later.data);
    // Random data, not a short cycle: the two halves of the first block differ.
    EXPECT_FALSE(
        std::equal(first.data.begin(), first.data.begin() + 32768, first.data.begin() + 32768));
}

constexpr std::uint64_t kFaultSize = 2 * kPassRunSize + 200000;

// The optional fields name which write or flush call misbehaves. The expectations show that the
// counts start at 1: failing write 2 leaves one run on the file. A write that returns zero bytes
// also fails the pass rather than being retried.
struct Fault {
    const char* name;
    std::optional<int> failWriteAt, zeroWriteAt, failFlushAt;
    std::size_t writtenBefore;  // bytes on the file when the pass gives up
};

class WritePassFaults : public testing::TestWithParam<Fault> {};

TEST_P(WritePassFaults, FailThePassAndStopWriting) {
    const Fault& f = GetParam();
    MemoryWipeFile file(0);
    file.failWriteAt = f.failWriteAt;
    file.zeroWriteAt = f.zeroWriteAt;
    file.failFlushAt = f.failFlushAt;
    PassLease lease;
    const std::uint8_t zero[] = {0};
    const PassResult result = WritePass(lease, zero, 1, file, kFaultSize, PassContext{});
    EXPECT_EQ(result.status, PassStatus::Failed);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(file.data.size(), f.writtenBefore);
    // The flush is reached only when every write succeeded.
    EXPECT_EQ(file.flushCount, f.failFlushAt ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WritePassFaults,
    testing::Values(Fault{"write_fails", 2, std::nullopt, std::nullopt, kPassRunSize},
                    Fault{"write_writes_nothing", std::nullopt, 3, std::nullopt, 2 * kPassRunSize},
                    Fault{"flush_fails", std::nullopt, std::nullopt, 1, kFaultSize}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(WritePass, StopsAtTheGateBeforeTheNextRun) {
    MemoryWipeFile file(0);
    // The gate is checked before each run, so stopping at the third check leaves two runs written
    // and no flush.
    StopAtGate gate(3);
    PassLease lease;
    const std::uint8_t zero[] = {0};
    const PassResult result =
        WritePass(lease, zero, 1, file, kFaultSize, PassContext{nullptr, &gate, false});
    EXPECT_EQ(result.status, PassStatus::Stopped);
    EXPECT_EQ(file.data.size(), 2 * kPassRunSize);
    EXPECT_EQ(file.flushCount, 0);
}

// While the first lease lives, a second one is not held. A pass given it fails before any write,
// and when it is destroyed the first lease keeps holding.
TEST(PassLease, GivesTheBufferToOneHolderAtATime) {
    PassLease first;
    ASSERT_TRUE(first.held());
    {
        PassLease second;
        EXPECT_FALSE(second.held());
        MemoryWipeFile file(0);
        const std::uint8_t zero[] = {0};
        EXPECT_EQ(WritePass(second, zero, 1, file, 100, PassContext{}).status, PassStatus::Failed);
        EXPECT_TRUE(file.writes.empty());
    }
    EXPECT_TRUE(first.held());
}

}  // namespace
