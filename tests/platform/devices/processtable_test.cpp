// Who holds a file open, told apart from programs that open it only for a moment.

#include "platform/devices/ProcessTable.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include <signal.h>

namespace {

using namespace std::chrono_literals;

// A shell that opens the file, keeps it for `seconds`, then ends; or runs a script of its own.
class ShellHolding {
public:
    ShellHolding(const std::string& file, const char* seconds)
        : ShellHolding("exec 3<\"$1\"; exec sleep \"$2\"",
                       {QString::fromStdString(file), seconds}) {}
    ShellHolding(const QString& script, const QStringList& args) {
        process_.start("sh", QStringList{"-c", script, "sh"} + args);
        process_.waitForStarted();
    }
    ~ShellHolding() {
        process_.kill();
        process_.waitForFinished();
    }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

private:
    QProcess process_;
};

class LastingHolders : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::ofstream(file_) << "data";
    }
    // Until the holder shows up in the process table (a loaded machine may take seconds).
    void awaitHolder() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (platform::processesHolding(file_).empty() &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(platform::processesHolding(file_).empty());
    }

    QTemporaryDir dir_;
    const std::string file_ = dir_.filePath("held").toStdString();
};

TEST_F(LastingHolders, AHolderThatStaysIsNamedAndABriefOneIsNot) {
    {
        // The brief holder lets go 0.3 s into the look, however long it took to start.
        const ShellHolding brief(file_, "30");
        awaitHolder();
        std::thread release([pid = brief.pid()] {
            std::this_thread::sleep_for(300ms);
            ::kill(pid, SIGKILL);
        });
        EXPECT_TRUE(platform::lastingHolders(file_, 3s).empty());
        release.join();
    }
    const ShellHolding lasting(file_, "30");
    awaitHolder();
    const auto start = std::chrono::steady_clock::now();
    const auto holders = platform::lastingHolders(file_, 500ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders[0].pid, lasting.pid());
    // A holder known to the caller is left out, and then nobody is waited for.
    EXPECT_TRUE(platform::lastingHolders(file_, 30s, lasting.pid()).empty());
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
    awaitHolder();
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

}  // namespace
