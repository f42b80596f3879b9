// Who holds a file open, told apart from programs that open it only for a moment.

#include "platform/devices/ProcessTable.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <string>

namespace {

using namespace std::chrono_literals;

// A shell that opens the file, keeps it for `seconds`, then ends.
class ShellHolding {
public:
    ShellHolding(const std::string& file, const char* seconds) {
        process_.start("sh", {"-c", "exec 3<\"$1\"; exec sleep \"$2\"", "sh",
                              QString::fromStdString(file), seconds});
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
    // Until the holder shows up in the process table.
    void awaitHolder() {
        for (int i = 0; i < 200 && platform::processesHolding(file_).empty(); ++i)
            QProcess::execute("sleep", {"0.01"});
        ASSERT_FALSE(platform::processesHolding(file_).empty());
    }

    QTemporaryDir dir_;
    const std::string file_ = dir_.filePath("held").toStdString();
};

TEST_F(LastingHolders, AHolderThatStaysIsNamedAndABriefOneIsNot) {
    {
        const ShellHolding brief(file_, "0.3");
        awaitHolder();
        EXPECT_TRUE(platform::lastingHolders(file_, 3s).empty());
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

}  // namespace
