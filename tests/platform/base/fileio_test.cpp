// Reads and writes at an offset that go on until every byte is through, and tell the end of a
// file from a refusal.

#include "platform/base/FileIo.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>

namespace {

class FileIo : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    platform::FileHandle open(int flags) const {
        return platform::FileHandle(::open(path_.c_str(), flags | O_CLOEXEC, 0600));
    }

    QTemporaryDir dir_;
    const std::string path_ = dir_.filePath("file").toStdString();
};

TEST_F(FileIo, WritesAndReadsAtAnOffsetAndTellsTheEndFromARefusal) {
    const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    {
        const platform::FileHandle file = open(O_RDWR | O_CREAT | O_TRUNC);
        ASSERT_GE(file.get(), 0);
        EXPECT_EQ(platform::writeFullyAt(file.get(), bytes, 6), bytes.size());
    }
    const platform::FileHandle file = open(O_RDONLY);
    std::array<std::uint8_t, 8> out{};
    EXPECT_EQ(platform::readFullyAt(file.get(), out, 6), out.size());
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8));

    // The file ends 4 bytes into the read: those are read, and errno says it was no refusal.
    errno = EIO;
    EXPECT_EQ(platform::readFullyAt(file.get(), out, 12), 4U);
    EXPECT_EQ(errno, 0);

    // A descriptor not open for it refuses: nothing is through and errno says why.
    EXPECT_EQ(platform::writeFullyAt(file.get(), bytes, 0), 0U);
    EXPECT_EQ(errno, EBADF);
    const platform::FileHandle writeOnly = open(O_WRONLY);
    EXPECT_EQ(platform::readFullyAt(writeOnly.get(), out, 0), 0U);
    EXPECT_EQ(errno, EBADF);
}

}  // namespace
