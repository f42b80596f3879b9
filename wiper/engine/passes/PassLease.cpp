/*
 * Hands out sole use of the static buffers and generator through a single atomic flag.
 */
#include "wiper/engine/passes/PassLease.h"

#include <atomic>
#include <cassert>

namespace {

alignas(4096) std::uint8_t g_passBuffer[kPassBufferSize];
alignas(4096) std::uint8_t g_runBuffer[kPassRunSize];
PassRandom g_passRandom;
std::atomic<bool> g_leased{false};

}  // namespace

// exchange returns the old flag: the first lease sees false, sets it and holds; any lease taken
// meanwhile sees true and does not hold.
PassLease::PassLease() : held_(!g_leased.exchange(true, std::memory_order_acquire)) {}

PassLease::~PassLease() {
    // Only the holder clears the flag, so an unheld lease going away never frees another wipe's
    // buffers.
    if (held_)
        g_leased.store(false, std::memory_order_release);
}

std::span<std::uint8_t, kPassBufferSize> PassLease::buffer() {
    assert(held_);
    return std::span<std::uint8_t, kPassBufferSize>(g_passBuffer, kPassBufferSize);
}

std::span<std::uint8_t, kPassRunSize> PassLease::run() {
    assert(held_);
    return std::span<std::uint8_t, kPassRunSize>(g_runBuffer, kPassRunSize);
}

PassRandom& PassLease::random() {
    assert(held_);
    return g_passRandom;
}
