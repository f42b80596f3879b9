// A fill file as the method's passes write it: the space taken once by the first pass, the
// stretches a zero-and-skip method passes over written with zeros, nothing sparse left behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "WipeTestSupport.h"
#include "platform/base/FileIo.h"
#include "support/FileBytes.h"
#include "wiper/engine/methods/WipeMethodTable.h"
#include "wiper/engine/passes/FillWipeFile.h"

namespace {

// A new empty file in a folder of its own beside the test, open for writing.
struct FreshFile {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/fillwipefile-XXXXXX")};
    QByteArray path = dir.filePath(QStringLiteral("fill")).toLocal8Bit();
    platform::FileHandle fd{
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
};

struct FillCase {
    const char* name;
    int method;
    std::uint64_t size;
    bool allZero;  // every byte of the file is 0 afterwards
};

class FillWipeFileTest : public testing::TestWithParam<FillCase> {};

TEST_P(FillWipeFileTest, TakesTheWholeSizeOnceAndWritesEveryByte) {
    const FillCase& c = GetParam();
    FreshFile fresh;
    const QByteArray& path = fresh.path;
    platform::FileHandle& fd = fresh.fd;
    ASSERT_GE(fd.get(), 0);
    std::vector<std::uint64_t> taken;
    FillWipeFile file(fd.get(), c.size, [&](std::uint64_t n) { taken.push_back(n); });
    auto methods = CreateWipeMethods();
    PassContext context;
    context.seconds = [] { return kTestSecond; };
    ASSERT_TRUE(
        methods[static_cast<std::size_t>(c.method)]->Wipe(file, c.size, "fill", context).done());
    EXPECT_FALSE(file.refused());
    EXPECT_EQ(file.extent(), c.size);
    EXPECT_EQ(std::accumulate(taken.begin(), taken.end(), std::uint64_t{0}), c.size);
    ASSERT_TRUE(fd.close());

    struct stat info {};
    ASSERT_EQ(::stat(path.constData(), &info), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), c.size);
    // Every block holds data: nothing was skipped into a hole.
    EXPECT_GE(static_cast<std::uint64_t>(info.st_blocks) * 512, c.size);
    std::ifstream in(path.constData(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    EXPECT_EQ(std::all_of(bytes.begin(), bytes.end(), [](char b) { return b == 0; }), c.allZero);
}

INSTANTIATE_TEST_SUITE_P(Methods, FillWipeFileTest,
                         testing::Values(FillCase{"SuperFastZeroSkipsNothing", 0, 1048576, true},
                                         FillCase{"FastZeroOverAnOddSize", 1, 300007, true},
                                         FillCase{"ZeroWrite", 2, 1048576, true},
                                         FillCase{"RandomRandomZero", 8, 300007, true},
                                         FillCase{"DodEndsRandom", 9, 1048576, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Each pass is on the medium before the next one overwrites it; the last pass is left to the one
// flush of the volume that ends the fill. The file is read at every flush: it then holds the
// whole of the pass before.
struct FlushCase {
    const char* name;
    int method;
    std::vector<char> flushedPasses;  // the byte every flush finds in the whole file
};

class FillWipeFileFlushTest : public testing::TestWithParam<FlushCase> {};

TEST_P(FillWipeFileFlushTest, APassReachesTheMediumBeforeTheNextOverwritesIt) {
    const FlushCase& c = GetParam();
    FreshFile fresh;
    const QByteArray& path = fresh.path;
    platform::FileHandle& fd = fresh.fd;
    ASSERT_GE(fd.get(), 0);
    constexpr std::uint64_t kSize = 300007;
    FillWipeFile file(fd.get(), kSize, {});
    std::vector<QByteArray> flushed;
    file.setAfterFlush([&] {
        flushed.push_back(testsupport::readFile(QString::fromLocal8Bit(path)));
        return true;
    });
    auto methods = CreateWipeMethods();
    PassContext context;
    context.seconds = [] { return kTestSecond; };
    ASSERT_TRUE(
        methods[static_cast<std::size_t>(c.method)]->Wipe(file, kSize, "fill", context).done());

    ASSERT_EQ(flushed.size(), c.flushedPasses.size());
    for (std::size_t i = 0; i < flushed.size(); ++i)
        EXPECT_EQ(flushed[i], QByteArray(kSize, c.flushedPasses[i])) << "flush " << i;
    EXPECT_TRUE(file.flushOwed());
}

INSTANTIATE_TEST_SUITE_P(Methods, FillWipeFileFlushTest,
                         testing::Values(FlushCase{"ZeroWriteOnePass", 2, {}},
                                         FlushCase{
                                             "BitToggleFourPasses", 7, {'\x00', '\xFF', '\x00'}},
                                         FlushCase{"DodZeroOnesRandom", 9, {'\x00', '\xFF'}}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
