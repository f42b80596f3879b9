/*
 * Implements the pass generator: seed expands one number into the four state words, next advances
 * the state and returns one scrambled 64-bit draw, and fill cuts draws into bytes in a fixed
 * order.
 */
#include "wiper/engine/passes/PassRandom.h"

#include <bit>
#include <cstring>

namespace {

// Called only with 7 and 45, so both shift counts stay between 1 and 63.
std::uint64_t rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

}  // namespace

void PassRandom::seed(std::uint64_t value) {
    // Each state word comes from one more step of the running value, mixed, so one seed sets all
    // four words.
    for (std::uint64_t& s : state_) {
        value += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = value;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        s = z ^ (z >> 31);
    }
}

std::uint64_t PassRandom::next() {
    const std::uint64_t result = rotl(state_[1] * 5, 7) * 9;
    const std::uint64_t t = state_[1] << 17;
    state_[2] ^= state_[0];
    state_[3] ^= state_[1];
    state_[1] ^= state_[2];
    state_[0] ^= state_[3];
    state_[2] ^= t;
    state_[3] = rotl(state_[3], 45);
    return result;
}

void PassRandom::fill(std::span<std::uint8_t> bytes) {
    std::size_t i = 0;
    // Each draw gives its eight bytes lowest first, on every host.
    for (; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t r = next();
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(bytes.data() + i, &r, 8);
        } else {
            for (int b = 0; b < 8; ++b)
                bytes[i + b] = static_cast<std::uint8_t>(r >> (8 * b));
        }
    }
    // Example: 13 bytes take one draw for bytes 0 to 7, then a second draw whose five lowest bytes
    // fill bytes 8 to 12; its other three bytes are dropped.
    if (i < bytes.size()) {
        const std::uint64_t r = next();
        for (int b = 0; i < bytes.size(); ++i, ++b)
            bytes[i] = static_cast<std::uint8_t>(r >> (8 * b));
    }
}
