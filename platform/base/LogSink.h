#pragma once
// The trace log as the shared libraries see it. A program installs the sink that keeps its log
// (the recovery program's debug log, for instance); the libraries below the programs hand their
// English trace lines to it and never learn where they go. Without a sink, or while the sink is
// off, lines are dropped.
//
// Threads: install, log and ask from the application's main thread only, the one thread on
// which the shared libraries trace; the installed pointer is not locked. Installing before any
// other thread starts, and keeping the sink alive while it is installed, is the installer's
// part. Safe during static initialization and destruction: the pointer is constant-initialized.

#include <QString>

namespace platform {

class LogSink {
public:
    // Whether lines are kept at all; callers skip formatting lines while it is false.
    virtual bool enabled() const = 0;
    // Keeps one line (without line end).
    virtual void write(const QString& line) = 0;

protected:
    LogSink() = default;
    ~LogSink() = default;
    LogSink(const LogSink&) = default;
    LogSink& operator=(const LogSink&) = default;
};

// Installs a sink (nullptr: none) and returns the previous one. The sink is not owned.
LogSink* setLogSink(LogSink* sink);

// True when a sink is installed and enabled.
bool loggingOn();

// Hands one line to the sink when logging is on.
void logLine(const QString& line);

// Installs a sink for the time of a scope and restores the previous one afterwards.
class ScopedLogSink {
public:
    explicit ScopedLogSink(LogSink* sink) : previous_(setLogSink(sink)) {}
    ~ScopedLogSink() { setLogSink(previous_); }
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    LogSink* previous_;
};

}  // namespace platform
