/*
 * Sends each log line to the installed sink, or, when none is set, to standard error with a fixed
 * prefix.
 */
#include "mac/engine/MacLog.h"

#include <cstdio>

namespace {
MacLogSink& currentSink() {
    static MacLogSink sink;
    return sink;
}
}  // namespace

void MacLog(const QString& line) {
    if (currentSink()) {
        currentSink()(line);
        return;
    }
    std::fprintf(stderr, "tembrixmac: %s\n", line.toUtf8().constData());
}

MacLogSink setMacLogSink(MacLogSink sink) {
    // Moved out first, so the old sink is returned whole.
    MacLogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}
