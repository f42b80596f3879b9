/*
 * Keeps one unowned, unlocked LogSink pointer; logging forwards a line only when a sink is
 * installed and reports itself enabled.
 */
#include "platform/base/LogSink.h"

namespace platform {

namespace {
constinit LogSink* installed = nullptr;
}  // namespace

LogSink* setLogSink(LogSink* sink) {
    LogSink* previous = installed;
    installed = sink;
    return previous;
}

bool loggingOn() {
    return installed != nullptr && installed->enabled();
}

void logLine(const QString& line) {
    if (loggingOn())
        installed->write(line);
}

}  // namespace platform
