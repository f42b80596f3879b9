/*
 * Keeps a replaceable millisecond tick source in a function-local static; TickCount64 calls it
 * when one is set, and otherwise converts steady_clock's time since its epoch to milliseconds.
 */
#include "platform/base/Clock.h"

#include <chrono>

namespace {
TickSource& installedSource() {
    static TickSource source;
    return source;
}
}  // namespace

std::uint64_t TickCount64() {
    if (installedSource())
        return installedSource()();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TickSource setTickSource(TickSource source) {
    // The old source is moved out and the slot refilled at once; passing an empty function thus
    // brings back steady_clock.
    TickSource previous = std::move(installedSource());
    installedSource() = std::move(source);
    return previous;
}
