#pragma once
// The one process-wide pass buffer of 65,536 bytes and the random generator behind it. Every
// overwrite takes its data from this buffer; a lease gives one wipe (or one speed probe) the
// sole use of both for as long as it lives, so two wipes never fill the buffer at once. A
// second lease taken while one is held is not held: the caller reports that another wipe runs.
// Any thread may take a lease; a lease is used by the thread that took it.

#include <cstddef>
#include <cstdint>
#include <span>

#include "wiper/engine/PassRandom.h"

inline constexpr std::size_t kPassBufferSize = 65536;

class PassLease {
public:
    PassLease();
    ~PassLease();
    PassLease(const PassLease&) = delete;
    PassLease& operator=(const PassLease&) = delete;

    bool held() const { return held_; }
    // Only while held.
    std::span<std::uint8_t, kPassBufferSize> buffer();
    PassRandom& random();

private:
    bool held_;
};
