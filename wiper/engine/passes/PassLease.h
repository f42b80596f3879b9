#pragma once
// The one process-wide pass buffer of 65,536 bytes, the run buffer that a pass composes its
// writes in (4 MiB, page-aligned, so that a run goes to the medium in one unbuffered write) and
// the random generator behind them. Every overwrite takes its data from these buffers; a lease
// gives one wipe (or one speed probe) the sole use of all three for as long as it lives, so two
// wipes never fill a buffer at once. A
// second lease taken while one is held is not held: the caller reports that another wipe runs.
// Any thread may take a lease; a lease is used by the thread that took it.

#include <cstddef>
#include <cstdint>
#include <span>

#include "wiper/engine/passes/PassRandom.h"

inline constexpr std::size_t kPassBufferSize = 65536;
inline constexpr std::size_t kPassRunSize = 4 * 1048576;

class PassLease {
public:
    PassLease();
    ~PassLease();
    PassLease(const PassLease&) = delete;
    PassLease& operator=(const PassLease&) = delete;

    bool held() const { return held_; }
    // Only while held.
    std::span<std::uint8_t, kPassBufferSize> buffer();
    std::span<std::uint8_t, kPassRunSize> run();
    PassRandom& random();

private:
    bool held_;
};
