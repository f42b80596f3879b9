// The data stretches of a sparse file and their overwrite: a 5 GiB file holding 2 MiB is
// overwritten in those 2 MiB only, its holes stay holes, and a method's block rule starts again
// in every stretch. Skips where the temporary folder's file system does not tell holes apart.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "wiper/engine/files/DataExtents.h"
#include "wiper/engine/methods/WipeMethodTable.h"
#include "wiper/engine/passes/FdWipeFile.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kSparseSize = 5 * 1024 * kMiB;
// Where the file holds data: 1 MiB at 1 GiB and the last 1 MiB.
constexpr std::uint64_t kFirst = 1024 * kMiB;
constexpr std::uint64_t kLast = kSparseSize - kMiB;

QByteArray readAt(int fd, std::uint64_t offset, std::size_t length) {
    QByteArray bytes(static_cast<qsizetype>(length), '\0');
    const ssize_t got = ::pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    bytes.truncate(got < 0 ? 0 : static_cast<qsizetype>(got));
    return bytes;
}

class SparseFile : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        fd_ =
            platform::FileHandle(::open(QFile::encodeName(dir_.filePath("sparse.bin")).constData(),
                                        O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_GE(fd_.get(), 0);
        ASSERT_EQ(::ftruncate(fd_.get(), static_cast<off_t>(kSparseSize)), 0);
        const QByteArray marker = QByteArray("TMBXSPARSE-").repeated(kMiB / 11 + 1).left(kMiB);
        for (const std::uint64_t at : {kFirst, kLast})
            ASSERT_EQ(::pwrite(fd_.get(), marker.constData(), kMiB, static_cast<off_t>(at)),
                      static_cast<ssize_t>(kMiB));
        ASSERT_EQ(::fsync(fd_.get()), 0);
        if (::lseek(fd_.get(), 0, SEEK_DATA) == 0)
            GTEST_SKIP() << "the file system of " << dir_.path().toStdString()
                         << " does not tell holes from data";
    }

    std::uint64_t allocated() const {
        struct stat info {};
        ::fstat(fd_.get(), &info);
        return static_cast<std::uint64_t>(info.st_blocks) * 512;
    }

    QTemporaryDir dir_;
    platform::FileHandle fd_{-1};
};

TEST_F(SparseFile, ItsStretchesAreWhereItHoldsData) {
    const std::vector<DataExtent> extents = DataExtentsOf(fd_.get(), kSparseSize);
    std::uint64_t total = 0;
    for (const DataExtent& e : extents)
        total += e.length;
    EXPECT_GE(total, 2 * kMiB);
    EXPECT_LT(total, 4 * kMiB);
    for (const std::uint64_t at : {kFirst, kLast}) {
        bool covered = false;
        for (const DataExtent& e : extents)
            covered = covered || (e.offset <= at && at + kMiB <= e.offset + e.length);
        EXPECT_TRUE(covered) << at;
    }
    EXPECT_TRUE(DataExtentsOf(fd_.get(), kFirst).empty()) << "holes only up to the first data";
}

// A file system that cannot tell, or a file without holes: one stretch over all of it.
TEST(DataExtents, AFileWithoutHolesIsOneStretch) {
    QTemporaryDir dir;
    const QString path = dir.filePath("plain.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(100000, 'P')), 100000);
    file.close();
    const platform::FileHandle fd(::open(QFile::encodeName(path).constData(), O_RDONLY));
    const std::vector<DataExtent> extents = DataExtentsOf(fd.get(), 100000);
    ASSERT_EQ(extents.size(), 1u);
    EXPECT_EQ(extents[0].offset, 0u);
    EXPECT_EQ(extents[0].length, 100000u);
    EXPECT_TRUE(DataExtentsOf(fd.get(), 0).empty());
}

class SparseFileWipe : public SparseFile, public testing::WithParamInterface<int> {};

// Every method overwrites the data and takes no room in the holes; the block rule (write,
// then skip) starts at the first byte of each stretch.
TEST_P(SparseFileWipe, OverwritesTheDataAndLeavesTheHoles) {
    const std::uint64_t before = allocated();
    const auto methods = CreateWipeMethods();
    CWipeMethod& method = *methods[static_cast<std::size_t>(GetParam())];
    FdWipeFile file(fd_.get());
    const PassResult result =
        WipeDataExtents(method, file, DataExtentsOf(fd_.get(), kSparseSize), "sparse.bin", {});
    ASSERT_TRUE(result.done()) << result.error.toStdString();

    EXPECT_LE(allocated(), before + kMiB) << "the holes were written";
    struct stat info {};
    ASSERT_EQ(::fstat(fd_.get(), &info), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), kSparseSize);
    for (const std::uint64_t at : {kFirst, kLast}) {
        const QByteArray data = readAt(fd_.get(), at, kMiB);
        // The first 32 KiB of each stretch is written by every method.
        EXPECT_FALSE(data.left(32768).contains("TMBXSPARSE")) << method.GetName().toStdString();
        if (GetParam() >= 2) {
            EXPECT_FALSE(data.contains("TMBXSPARSE")) << method.GetName().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, SparseFileWipe, testing::Values(0, 1, 2, 3),
                         [](const auto& p) { return "Method" + std::to_string(p.param); });

}  // namespace
