#pragma once
// The program's log: English lines for whoever reads the system log (standard error here).
// Tests install a sink that records the lines. Main thread only.

#include <QString>
#include <functional>

using MacLogSink = std::function<void(const QString& line)>;

void MacLog(const QString& line);

// Installs a sink and returns the previous one (an empty function writes to standard error).
MacLogSink setMacLogSink(MacLogSink sink);

// Restores the previous sink when it goes out of scope.
class ScopedMacLogSink {
public:
    explicit ScopedMacLogSink(MacLogSink sink) : previous_(setMacLogSink(std::move(sink))) {}
    ~ScopedMacLogSink() { setMacLogSink(std::move(previous_)); }
    ScopedMacLogSink(const ScopedMacLogSink&) = delete;
    ScopedMacLogSink& operator=(const ScopedMacLogSink&) = delete;

private:
    MacLogSink previous_;
};
