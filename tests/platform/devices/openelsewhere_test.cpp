// Whether a file this process has open is open elsewhere, and by whom: holders are known by the
// file's file system and inode, whatever name or mount they opened it by, never by the text of
// their descriptors' links; one that lets go during the look does not count; and a file the
// kernel reports open elsewhere stays open elsewhere when nobody can be named.

#include "platform/devices/OpenElsewhere.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "support/ShellHolding.h"

namespace {

using namespace std::chrono_literals;
using testsupport::awaitHolder;
using testsupport::ShellHolding;

bool writeText(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// The machine-wide files of a made-up proc folder: this process's mount table and the list of
// swaps, both empty.
bool writeMadeUpMachine(const QString& proc) {
    return QDir().mkpath(proc + "/self") && writeText(proc + "/self/mountinfo", {}) &&
           writeText(proc + "/swaps", "Filename\tType\tSize\tUsed\tPriority\n");
}

// A process of a made-up proc folder holding, on its descriptor 3 (link text `link`), the
// inode `inode` of the file system `device`, mounted (mount id 7001) as a FUSE file system,
// which is never asked.
bool writeMadeUpHolder(const QString& proc, int pid, const QString& name, const QString& link,
                       dev_t device, ino_t inode) {
    const QString dir = proc + "/" + QString::number(pid);
    return QDir().mkpath(dir + "/fd") && QDir().mkpath(dir + "/fdinfo") &&
           QFile::link(link, dir + "/fd/3") &&
           writeText(
               dir + "/fdinfo/3",
               QStringLiteral("pos:\t0\nflags:\t0100002\nmnt_id:\t7001\nino:\t%1\n").arg(inode)) &&
           writeText(dir + "/mountinfo",
                     QStringLiteral("7001 1 %1:%2 / /mnt/elsewhere rw - fuse.writerfs w rw\n")
                         .arg(major(device))
                         .arg(minor(device))) &&
           writeText(dir + "/comm", name + "\n") &&
           writeText(dir + "/stat", QStringLiteral("%1 (%2) S 1 %1 %1 0 -1 4194560 0 0 0 0 0 0 "
                                                   "0 0 20 0 1 0 12345 0 0\n")
                                        .arg(pid)
                                        .arg(name));
}

class OpenElsewhereTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::ofstream(file_) << "data";
        ASSERT_GE(wiped_.get(), 0);
    }
    platform::MediumUseQuery waiting(std::chrono::milliseconds wait) const {
        platform::MediumUseQuery query;
        query.wait = wait;
        return query;
    }

    QTemporaryDir dir_;
    const std::string file_ = dir_.filePath("wiped.txt").toStdString();
    const std::string otherName_ = dir_.filePath("other-name.txt").toStdString();
    platform::FileHandle wiped_{::open(file_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600)};
};

TEST_F(OpenElsewhereTest, OurOwnDescriptorIsNobodyElse) {
    const platform::OpenElsewhere elsewhere = platform::openElsewhere(wiped_.get());
    EXPECT_FALSE(elsewhere.open);
    EXPECT_TRUE(elsewhere.users.empty());
}

TEST_F(OpenElsewhereTest, AHolderUnderAnotherNameIsNamedAndAReaderThatLetsGoIsNot) {
    ASSERT_EQ(::link(file_.c_str(), otherName_.c_str()), 0);
    {
        // The brief reader lets go 0.3 s into the look, however long it took to start.
        const ShellHolding brief(otherName_, "30", "<");
        ASSERT_TRUE(awaitHolder(file_));
        std::thread release([pid = brief.pid()] {
            std::this_thread::sleep_for(300ms);
            ::kill(pid, SIGKILL);
        });
        EXPECT_FALSE(platform::openElsewhere(wiped_.get(), waiting(3s)).open);
        release.join();
    }
    const ShellHolding lasting(otherName_, "30", "<>");
    ASSERT_TRUE(awaitHolder(file_));
    const platform::OpenElsewhere elsewhere = platform::openElsewhere(wiped_.get(), waiting(500ms));
    EXPECT_TRUE(elsewhere.open);
    ASSERT_EQ(elsewhere.users.size(), 1u);
    EXPECT_EQ(elsewhere.users[0].kind, platform::MediumUser::Kind::Process);
    EXPECT_EQ(elsewhere.users[0].process.pid, lasting.pid());
}

// Another program opening the file while its lease is held breaks the lease, and the kernel
// then signals this process; that must not end it.
TEST_F(OpenElsewhereTest, AnotherProgramOpeningTheFileDuringTheLeaseEndsNothing) {
    const ShellHolding opener(QStringLiteral("while :; do : < \"$1\"; done"),
                              {QString::fromStdString(file_)});
    const auto until = std::chrono::steady_clock::now() + 2s;
    int looks = 0;
    while (std::chrono::steady_clock::now() < until) {
        platform::openElsewhere(wiped_.get(), waiting(0ms));
        ++looks;
    }
    EXPECT_GT(looks, 0);  // and this process is still here
}

// A lease the kernel does not give (here: to a user who neither owns the file nor may take
// leases), with nobody found, cannot tell: the file counts as open elsewhere, and says why.
TEST_F(OpenElsewhereTest, ALeaseTheKernelDoesNotGiveIsADoubtNotNobody) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // A process that ended and was not reaped yet holds nothing, whoever looks: it adds no
    // doubt of its own.
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    ASSERT_GT(zombie, 0);
    const auto reap = qScopeGuard([zombie] { ::waitpid(zombie, nullptr, 0); });
    while (platform::readKernelText("/proc/" + std::to_string(zombie) + "/stat").find(") Z ") ==
           std::string::npos)
        std::this_thread::sleep_for(10ms);
    platform::OpenElsewhere elsewhere;
    {
        constexpr uid_t kNobody = 65534;
        ASSERT_EQ(::seteuid(kNobody), 0);
        elsewhere = platform::openElsewhere(wiped_.get(), waiting(0ms));
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_TRUE(elsewhere.open);
    const std::string words = platform::describeUsers("it", elsewhere.users);
    EXPECT_EQ(words,
              "cannot tell whether it is in use: the system does not tell whether the file is "
              "open elsewhere (Permission denied)");
}

// A second descriptor of this process makes the kernel refuse the lease; the made-up process
// table then stands for the machine's: its writer holds the file by a name its link shows as
// another, and its namesake holds another file by a link naming the file's path.
TEST_F(OpenElsewhereTest, HoldersAreKnownByInodeNotByLinkTextAndNobodyNamedStillCounts) {
    const platform::FileHandle second(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(second.get(), 0);
    struct stat info {};
    ASSERT_EQ(::fstat(wiped_.get(), &info), 0);
    QTemporaryDir proc;
    QTemporaryDir sys;
    ASSERT_TRUE(writeMadeUpMachine(proc.path()));
    ASSERT_TRUE(writeMadeUpHolder(proc.path(), 4242, "writer", "/mnt/elsewhere/other-name.txt",
                                  info.st_dev, info.st_ino));
    ASSERT_TRUE(writeMadeUpHolder(proc.path(), 4243, "namesake", QString::fromStdString(file_),
                                  info.st_dev, info.st_ino + 1));
    platform::MediumUseQuery query = waiting(0ms);
    query.roots.proc = proc.path().toStdString();
    query.roots.sys = sys.path().toStdString();

    const platform::OpenElsewhere elsewhere = platform::openElsewhere(wiped_.get(), query);
    EXPECT_TRUE(elsewhere.open);
    ASSERT_EQ(elsewhere.users.size(), 1u);
    EXPECT_EQ(elsewhere.users[0].process.pid, 4242);
    EXPECT_EQ(elsewhere.users[0].process.name, "writer");

    // Nobody in the table: still open elsewhere, as the kernel tells.
    QTemporaryDir empty;
    ASSERT_TRUE(writeMadeUpMachine(empty.path()));
    query.roots.proc = empty.path().toStdString();
    const platform::OpenElsewhere unnamed = platform::openElsewhere(wiped_.get(), query);
    EXPECT_TRUE(unnamed.open);
    EXPECT_TRUE(unnamed.users.empty());
}

}  // namespace
