// A write lease held on a file this process writes: held while nobody else has the file open,
// refused while someone has, and seen broken as soon as another process opens it, by whatever
// name and for whatever access; a broken lease is given back at once, so that the opener goes on.

#include "platform/devices/WriteLease.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/FileIo.h"

namespace {

using namespace std::chrono_literals;

// A process that opens the file once (waiting while a lease is held on it) and ends.
pid_t openInAnotherProcess(const std::string& path, int flags) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
        ::_exit(fd >= 0 ? 0 : 1);
    }
    return pid;
}

class WriteLeaseTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::ofstream(file_) << "data";
        ASSERT_EQ(::link(file_.c_str(), otherName_.c_str()), 0);
        ASSERT_GE(wiped_.get(), 0);
    }

    QTemporaryDir dir_;
    const std::string file_ = dir_.filePath("wiped.txt").toStdString();
    const std::string otherName_ = dir_.filePath("other-name.txt").toStdString();
    platform::FileHandle wiped_{::open(file_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)};
};

TEST_F(WriteLeaseTest, NobodyElseKeepsItIntactWhileThisDescriptorWrites) {
    platform::WriteLease lease(wiped_.get());
    ASSERT_EQ(lease.start(), platform::WriteLease::Start::Held);
    EXPECT_EQ(::pwrite(wiped_.get(), "0000", 4, 0), 4);
    EXPECT_EQ(::fdatasync(wiped_.get()), 0);
    EXPECT_TRUE(lease.Intact());
    lease.Release();
    EXPECT_FALSE(lease.Intact());
    EXPECT_EQ(::fcntl(wiped_.get(), F_GETLEASE), F_UNLCK);
}

TEST_F(WriteLeaseTest, AnotherHolderRefusesIt) {
    const platform::FileHandle other(::open(otherName_.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(other.get(), 0);
    platform::WriteLease lease(wiped_.get());
    EXPECT_EQ(lease.start(), platform::WriteLease::Start::Refused);
    EXPECT_FALSE(lease.Intact());
}

struct Opener {
    const char* name;
    bool otherName;
    int flags;
};

void PrintTo(const Opener& o, std::ostream* os) {
    *os << o.name;
}

class OpenedMeanwhile : public WriteLeaseTest, public testing::WithParamInterface<Opener> {};

TEST_P(OpenedMeanwhile, BreaksItAndIsLetGoOnAtOnce) {
    platform::WriteLease lease(wiped_.get());
    ASSERT_EQ(lease.start(), platform::WriteLease::Start::Held);
    const pid_t opener =
        openInAnotherProcess(GetParam().otherName ? otherName_ : file_, GetParam().flags);
    ASSERT_GT(opener, 0);
    // The opener waits in its open until the break is seen. Hang guard only.
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (lease.Intact() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(lease.Intact());
    // Given back, not left to the system's break time.
    EXPECT_EQ(::fcntl(wiped_.get(), F_GETLEASE), F_UNLCK);
    int status = 0;
    ASSERT_EQ(::waitpid(opener, &status, 0), opener);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

INSTANTIATE_TEST_SUITE_P(Openers, OpenedMeanwhile,
                         testing::Values(Opener{"ReadingByAnotherName", true, O_RDONLY},
                                         Opener{"WritingByItsName", false, O_WRONLY}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
