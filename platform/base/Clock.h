#pragma once
// The program's millisecond tick count: monotonic, 64-bit, starting at an arbitrary point.
// Timing code (speed test, progress refresh) reads it here, so that tests can install a clock
// of their own and get the same answers on every machine.
//
// Threads: any thread may read the system's clock. Installing a source (setTickSource,
// ScopedTickSource) is for tests, on the main thread while no other thread reads the clock.

#include <cstdint>
#include <functional>

using TickSource = std::function<std::uint64_t()>;

// Milliseconds from the installed source, or from the system's monotonic clock.
std::uint64_t TickCount64();

// Installs a source and returns the previous one; an empty function restores the system's.
TickSource setTickSource(TickSource source);

// Restores the previous source when it goes out of scope.
class ScopedTickSource {
public:
    explicit ScopedTickSource(TickSource source) : previous_(setTickSource(std::move(source))) {}
    ~ScopedTickSource() { setTickSource(std::move(previous_)); }
    ScopedTickSource(const ScopedTickSource&) = delete;
    ScopedTickSource& operator=(const ScopedTickSource&) = delete;

private:
    TickSource previous_;
};
