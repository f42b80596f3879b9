// Who holds a file open, told apart from programs that open it only for a moment.

#include "platform/devices/ProcessTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>

#include "support/FakeFuseDaemon.h"
#include "support/ShellHolding.h"

namespace {

using namespace std::chrono_literals;
using testsupport::awaitHolder;
using testsupport::ShellHolding;

class LastingHolders : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::ofstream(file_) << "data";
    }

    QTemporaryDir dir_;
    const std::string file_ = dir_.filePath("held").toStdString();
};

TEST_F(LastingHolders, AHolderThatStaysIsNamedAndABriefOneIsNot) {
    {
        // The brief holder lets go 0.3 s into the look, however long it took to start.
        const ShellHolding brief(file_, "30");
        ASSERT_TRUE(awaitHolder(file_));
        std::thread release([pid = brief.pid()] {
            std::this_thread::sleep_for(300ms);
            ::kill(pid, SIGKILL);
        });
        EXPECT_TRUE(platform::lastingHolders(file_, 3s).empty());
        release.join();
    }
    const ShellHolding lasting(file_, "30");
    ASSERT_TRUE(awaitHolder(file_));
    const auto start = std::chrono::steady_clock::now();
    const auto holders = platform::lastingHolders(file_, 500ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, lasting.pid());
    // A holder known to the caller is left out, and then nobody is waited for.
    EXPECT_TRUE(platform::lastingHolders(file_, 30s, lasting.pid()).empty());
}

// A writer that opens the file, writes, holds it 0.5 s and lets go for 0.4 s, again and again:
// whenever the look starts, it is named.
TEST_F(LastingHolders, AWriterThatLetsGoNowAndThenIsNamedAtEveryLook) {
    const ShellHolding writer(
        QStringLiteral("while :; do exec 3<>\"$1\"; echo w >&3; sleep 0.5; exec 3>&-; "
                       "sleep 0.4; done"),
        {QString::fromStdString(file_)});
    ASSERT_TRUE(awaitHolder(file_));
    for (int look = 0; look < 3; ++look) {
        const auto holders = platform::lastingHolders(file_, 2s);
        EXPECT_TRUE(
            std::any_of(holders.begin(), holders.end(),
                        [&](const platform::ProcessInfo& p) { return p.pid == writer.pid(); }))
            << "look " << look;
        std::this_thread::sleep_for(std::chrono::milliseconds(150 * look));
    }
}

TEST_F(LastingHolders, ADescriptorTurnedOntoTheFileBetweenLooksIsSeen) {
    // The first looks find descriptor 3 of the shell on another file; then it is opened anew on
    // this one, under the same number. A brief holder keeps the looks going meanwhile.
    const std::string other = dir_.filePath("other").toStdString();
    const std::string go = dir_.filePath("go").toStdString();
    std::ofstream(other) << "data";
    const ShellHolding turning(
        "exec 3<\"$1\"; while [ ! -e \"$3\" ]; do sleep 0.02; done; exec 3<\"$2\"; exec sleep 30",
        {QString::fromStdString(other), QString::fromStdString(file_), QString::fromStdString(go)});
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (platform::processesHolding(other).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    const ShellHolding brief(file_, "30");
    ASSERT_TRUE(awaitHolder(file_));
    std::thread turn([&, pid = brief.pid()] {
        std::this_thread::sleep_for(500ms);
        std::ofstream{go};
        std::this_thread::sleep_for(500ms);
        ::kill(pid, SIGKILL);
    });
    const auto holders = platform::lastingHolders(file_, 3s);
    turn.join();
    EXPECT_TRUE(std::any_of(holders.begin(), holders.end(), [&](const platform::ProcessInfo& p) {
        return p.pid == turning.pid();
    }));
}

// The daemon of a FUSE mount is the one serving its connection; where the kernel names no
// connection, every FUSE daemon may be it.
struct DaemonOfMount {
    const char* name;
    const char* numbers;          // the mount's device numbers
    const char* firstConnection;  // fdinfo lines of /dev/fuse of daemons 4242 and 4343
    const char* secondConnection;
    std::vector<pid_t> daemons;
};

class FuseDaemonsOf : public testing::TestWithParam<DaemonOfMount> {};

TEST_P(FuseDaemonsOf, AreThoseServingItsConnection) {
    const DaemonOfMount& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath("card.img");
    std::ofstream(image.toStdString()) << "data";
    const QString proc = dir.filePath("proc");
    ASSERT_TRUE(QDir().mkpath(proc + "/self"));
    ASSERT_TRUE(testsupport::writeFakeFuseDaemon(proc, 4242, image, {}, c.firstConnection));
    ASSERT_TRUE(testsupport::writeFakeFuseDaemon(proc, 4343, image, {}, c.secondConnection));

    std::vector<pid_t> found;
    for (const platform::ProcessInfo& daemon :
         platform::fuseDaemonsOf(c.numbers, proc.toStdString()))
        found.push_back(daemon.pid);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.daemons);
}

INSTANTIATE_TEST_SUITE_P(
    Mounts, FuseDaemonsOf,
    testing::Values(
        DaemonOfMount{
            "ServedByTheFirst", "0:53", "fuse_connection:\t53\n", "fuse_connection:\t99\n", {4242}},
        DaemonOfMount{
            "ServedByNone", "0:77", "fuse_connection:\t53\n", "fuse_connection:\t99\n", {}},
        // fuseblk on /dev/loop3 (7:3): the kernel names the block device's whole number.
        DaemonOfMount{"ABlockDeviceMount",
                      "7:3",
                      "fuse_connection:\t3\n",
                      "fuse_connection:\t7340035\n",
                      {4343}},
        DaemonOfMount{"KernelNamesNoConnection", "0:53", "", "", {4242, 4343}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
