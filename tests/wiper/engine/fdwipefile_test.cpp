// The wipe target on a real file: unbuffered writes where they are aligned, buffered ones for an
// unaligned start or tail, the same bytes either way, and the descriptor's flags given back.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "WipeTestSupport.h"
#include "platform/base/FileIo.h"
#include "wiper/engine/passes/FdWipeFile.h"
#include "wiper/engine/passes/WritePass.h"

namespace {

std::vector<std::uint8_t> readAll(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct RangeCase {
    const char* name;
    std::uint64_t start;  // where the pass begins in the file
    std::uint64_t size;   // bytes of the pass
};

class FdWipeFileRanges : public testing::TestWithParam<RangeCase> {};

TEST_P(FdWipeFileRanges, WritesExactlyTheRangeAndRestoresTheFlags) {
    const RangeCase& c = GetParam();
    // On disk, beside the build: a file system that takes unbuffered writes.
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/fdwipefile-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("target"));
    const std::uint64_t fileSize = c.start + c.size + 5000;
    {
        std::ofstream out(path.toStdString(), std::ios::binary);
        out << std::string(fileSize, '\xEE');
    }
    platform::FileHandle fd(::open(path.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    const int flagsBefore = ::fcntl(fd.get(), F_GETFL);
    {
        FdWipeFile file(fd.get());
        ASSERT_TRUE(file.seek(c.start));
        PassLease lease;
        const std::uint8_t pattern[] = {0x92, 0x49, 0x24};
        ASSERT_TRUE(WritePass(lease, pattern, 3, file, c.size, PassContext{}).done());
    }
    EXPECT_EQ(::fcntl(fd.get(), F_GETFL), flagsBefore);
    ASSERT_TRUE(fd.close());

    MemoryWipeFile model(0);
    {
        PassLease lease;
        const std::uint8_t pattern[] = {0x92, 0x49, 0x24};
        ASSERT_TRUE(WritePass(lease, pattern, 3, model, c.size, PassContext{}).done());
    }
    std::vector<std::uint8_t> expected(fileSize, 0xEE);
    std::copy(model.data.begin(), model.data.end(), expected.begin() + c.start);
    EXPECT_TRUE(readAll(path) == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, FdWipeFileRanges,
    testing::Values(RangeCase{"aligned", 0, 3 * 65536}, RangeCase{"unaligned_tail", 0, 70001},
                    RangeCase{"unaligned_start", 1000, 2 * kPassRunSize + 12345},
                    RangeCase{"aligned_start_after_runs", 8192, kPassRunSize + 4096},
                    RangeCase{"one_byte", 4096, 1}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
