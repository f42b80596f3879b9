/*
 * Drives the wipe methods from CreateWipeMethods over in-memory and real files and checks what
 * each leaves behind. A MemoryWipeFile records the bytes, writes, flushes and position, and can be
 * told to fail or write nothing at a chosen call. The parameterised suites cover two cases: which
 * chunks the two skipping methods zero, and how a fault at a given write, flush or seek ends the
 * wipe. Further tests cover stopping at a gate, refusal while a PassLease holds the buffer, and
 * real descriptors through FdWipeFile.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>
#include <numeric>

#include "WipeTestSupport.h"
#include "platform/base/FileIo.h"
#include "wiper/engine/methods/WipeMethodTable.h"
#include "wiper/engine/passes/FdWipeFile.h"
#include "wiper/engine/passes/PassLease.h"

namespace {

// A half-open span of bytes the method is expected to zero; every other byte keeps the fill value.
struct Range {
    std::uint64_t begin, end;  // zeroed bytes [begin, end)
};

struct SkipCase {
    int method;
    std::uint64_t size;
    std::vector<Range> zeroed;
};

void PrintTo(const SkipCase& c, std::ostream* os) {
    *os << "method " << c.method << " over " << c.size << " bytes";
}

class ZeroAndSkipTest : public testing::TestWithParam<SkipCase> {};

// The two fastest methods zero 32 KiB chunks and skip 64 KiB (index 0) or 32 KiB (index 1);
// a skipped stretch counts as done, so the end of the file may stay as it was.
TEST_P(ZeroAndSkipTest, ZeroesOnlyItsChunks) {
    const SkipCase& c = GetParam();
    auto methods = CreateWipeMethods();
    MemoryWipeFile file(c.size, 0xEE);
    RecordingProgress progress;
    // Each case first creates the file filled with 0xEE, so any byte that was skipped stays 0xEE
    // and any byte that was zeroed becomes 0.
    ASSERT_TRUE(methods[c.method]->Wipe(file, c.size, "/card/a", PassContext{&progress}).done());
    std::vector<std::uint8_t> expected(c.size, 0xEE);
    for (const Range& r : c.zeroed)
        std::fill(expected.begin() + r.begin, expected.begin() + r.end, 0);
    EXPECT_EQ(file.data, expected);
    // Every case, the empty file included, expects exactly one flush for its single pass.
    EXPECT_EQ(file.flushCount, 1);
    EXPECT_EQ(progress.passLines, QStringList{"Pass 1/1"});
    // The chunks and the stretches they skip move the bar over the whole size.
    EXPECT_EQ(std::accumulate(progress.added.begin(), progress.added.end(), std::uint64_t{0}),
              c.size);
    EXPECT_EQ(progress.elapsedRefreshes, 0);
    // Skipped stretches advance the position as well, so the position ends at the size even when
    // the tail was not written.
    EXPECT_EQ(file.position, c.size);
}

// For method 0 over 100000 bytes, chunks start every 98304 bytes (32768 zeroed, then 65536
// skipped), so the second chunk starts at 98304 and is cut at 100000. Method 1 steps by 65536
// instead: its second chunk is [65536, 98304), and the 1696 bytes after that fall in a skip.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ZeroAndSkipTest,
    testing::Values(SkipCase{0, 100000, {{0, 32768}, {98304, 100000}}},
                    SkipCase{1, 100000, {{0, 32768}, {65536, 98304}}},
                    SkipCase{1, 40960, {{0, 32768}}},
                    SkipCase{0, 200000, {{0, 32768}, {98304, 131072}, {196608, 200000}}},
                    SkipCase{1, 65537, {{0, 32768}, {65536, 65537}}}, SkipCase{0, 127, {{0, 127}}},
                    SkipCase{0, 0, {}}));

// Each optional field picks the call, counted from 1, at which that operation fails or writes
// nothing. For example, method 13 failing its 38th flush leaves 37 passes flushed whole.
struct WipeFault {
    const char* name;
    int method;
    std::optional<int> failWriteAt, zeroWriteAt, failFlushAt, failSeekAt;
    int flushesBefore;  // passes that were written whole
};

class WipeFaultsTest : public testing::TestWithParam<WipeFault> {};

// A failed or empty write, flush or move ends the wipe as failed, naming the file; no later
// pass is written.
TEST_P(WipeFaultsTest, FailTheWipe) {
    const WipeFault& f = GetParam();
    auto methods = CreateWipeMethods();
    MemoryWipeFile file(150000);
    file.failWriteAt = f.failWriteAt;
    file.zeroWriteAt = f.zeroWriteAt;
    file.failFlushAt = f.failFlushAt;
    file.failSeekAt = f.failSeekAt;
    const PassResult result = methods[f.method]->Wipe(file, 150000, "/card/b.jpg", PassContext{});
    EXPECT_EQ(result.status, PassStatus::Failed);
    EXPECT_TRUE(result.error.startsWith("/card/b.jpg: ")) << qPrintable(result.error);
    // flushedHeads holds one entry per flush that succeeded, so its size counts the passes
    // completed before the fault.
    EXPECT_EQ(static_cast<int>(file.flushedHeads.size()), f.flushesBefore);
}

// A pass over 150,000 bytes is one write (one run of the pass writer).
INSTANTIATE_TEST_SUITE_P(
    Faults, WipeFaultsTest,
    testing::Values(WipeFault{"superfast_write", 0, 2, {}, {}, {}, 0},
                    WipeFault{"fast_write_writes_nothing", 1, {}, 1, {}, {}, 0},
                    WipeFault{"fast_flush", 1, {}, {}, 1, {}, 0},
                    WipeFault{"fast_move", 1, {}, {}, {}, 2, 0},
                    WipeFault{"zero_write", 2, 1, {}, {}, {}, 0},
                    WipeFault{"zero_flush", 2, {}, {}, 1, {}, 0},
                    WipeFault{"dod_second_pass_write", 9, 2, {}, {}, {}, 1},
                    WipeFault{"dod_second_pass_flush", 9, {}, {}, 2, {}, 1},
                    WipeFault{"dod_rewind", 9, {}, {}, {}, 1, 1},
                    WipeFault{"gutmann_write_writes_nothing", 12, {}, 3, {}, {}, 2},
                    WipeFault{"dod_gutmann_last_flush", 13, {}, {}, 38, {}, 37}),
    [](const auto& p) { return std::string(p.param.name); });

// StopAtGate(2) lets the first block through and stops the wipe at the next one. Each method
// therefore writes once and never reaches a flush.
TEST(WipeGate, StopsTheWipeBeforeTheNextBlock) {
    auto methods = CreateWipeMethods();
    // More than one run of the pass writer.
    constexpr std::uint64_t kSize = kPassRunSize + 300000;
    for (int index : {0, 9}) {
        MemoryWipeFile file(kSize);
        StopAtGate gate(2);
        const PassResult result =
            methods[index]->Wipe(file, kSize, "/card/c", PassContext{nullptr, &gate});
        EXPECT_EQ(result.status, PassStatus::Stopped) << index;
        EXPECT_EQ(file.writes.size(), 1u) << index;
        EXPECT_EQ(file.flushCount, 0) << index;
    }
}

// While a PassLease is alive, a wipe cannot take the buffer. It fails before writing anything and
// mentions another wipe in its error.
TEST(PassLease, ASecondWipeWhileOneHoldsTheBufferWritesNothing) {
    auto methods = CreateWipeMethods();
    MemoryWipeFile file(1000, 0xEE);
    {
        PassLease running;
        ASSERT_TRUE(running.held());
        const PassResult result = methods[2]->Wipe(file, 1000, "/card/d", PassContext{});
        EXPECT_EQ(result.status, PassStatus::Failed);
        EXPECT_TRUE(result.error.contains("another wipe")) << qPrintable(result.error);
        EXPECT_TRUE(file.writes.empty());
    }
    // Once the lease has gone out of scope, the same wipe succeeds and zeroes all 1000 bytes.
    EXPECT_TRUE(methods[2]->Wipe(file, 1000, "/card/d", PassContext{}).done());
    EXPECT_EQ(file.data, std::vector<std::uint8_t>(1000, 0));
}

class RealFileTest : public testing::Test {
protected:
    // Writes size 'x' bytes to a fixed name in the fixture's temporary folder, which is removed
    // together with the fixture.
    std::string makeFile(std::size_t size) {
        const std::string name = (dir_.path() + "/photo.jpg").toStdString();
        std::ofstream(name, std::ios::binary) << std::string(size, 'x');
        return name;
    }
    QTemporaryDir dir_;
};

TEST_F(RealFileTest, AZeroWriteLeavesOnlyZerosOfTheSameSize) {
    const std::string name = makeFile(100000);
    // O_DSYNC makes each write reach the disk before it returns.
    platform::FileHandle fd(::open(name.c_str(), O_WRONLY | O_DSYNC | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    FdWipeFile file(fd.get());
    auto methods = CreateWipeMethods();
    ASSERT_TRUE(methods[2]->Wipe(file, 100000, QString::fromStdString(name), PassContext{}).done());
    ASSERT_TRUE(fd.close());
    std::ifstream in(name, std::ios::binary);
    // The read asks for one byte more than the wipe wrote, so gcount exposes any growth of the
    // file; a file that is still 100000 bytes long yields exactly 100000.
    std::string content(100001, 'x');  // one byte more than the file should hold
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    EXPECT_EQ(content, std::string(100000, '\0'));
}

TEST_F(RealFileTest, AHandleNotOpenForWritingFailsTheWipe) {
    const std::string name = makeFile(5000);
    // A descriptor opened read-only makes the first write fail. The test expects the system's
    // error text to appear in the wipe error.
    platform::FileHandle fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    FdWipeFile file(fd.get());
    auto methods = CreateWipeMethods();
    const PassResult result =
        methods[9]->Wipe(file, 5000, QString::fromStdString(name), PassContext{});
    EXPECT_EQ(result.status, PassStatus::Failed);
    EXPECT_TRUE(result.error.contains("Bad file descriptor")) << qPrintable(result.error);
}

}  // namespace
