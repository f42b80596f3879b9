#pragma once
// A shell that opens a file on its descriptor 3 ("<" to read, "<>" to read and write), then runs
// sleep for the given seconds with it open; killed when the object ends. awaitHolder waits until
// a holder of the file shows up in the process table.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <string>
#include <thread>

#include <sys/types.h>

#include "platform/devices/ProcessTable.h"

namespace testsupport {

class ShellHolding {
public:
    ShellHolding(const std::string& file, const char* seconds, const char* open = "<")
        : ShellHolding(QStringLiteral("exec 3%1\"$1\"; exec sleep \"$2\"").arg(open),
                       {QString::fromStdString(file), seconds}) {}
    // A script of the test's own, with its arguments as $1, $2, ...
    ShellHolding(const QString& script, const QStringList& args) {
        process_.start("sh", QStringList{"-c", script, "sh"} + args);
        process_.waitForStarted();
    }
    ~ShellHolding() {
        process_.kill();
        process_.waitForFinished();
    }
    ShellHolding(const ShellHolding&) = delete;
    ShellHolding& operator=(const ShellHolding&) = delete;
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }

private:
    QProcess process_;
};

// True once a process holds the file; false when none did within the hang guard (a loaded
// machine may take seconds to start one).
inline bool awaitHolder(const std::string& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (platform::processesHolding(file).empty()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// True once no process holds the file any more (a FUSE daemon still finishing after its unmount);
// false when one still did at the hang guard.
inline bool awaitNoHolder(const std::string& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!platform::processesHolding(file).empty()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace testsupport
