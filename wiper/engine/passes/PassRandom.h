#pragma once
// The random source of the overwrite passes: a xoshiro256** generator, seeded with a number
// (the time in whole seconds) and expanded by splitmix64. The same seed gives the same bytes.
// Fast enough that filling a block costs far less than writing it.

#include <cstdint>
#include <span>

class PassRandom {
public:
    PassRandom() { seed(0); }

    void seed(std::uint64_t value);
    // One draw of 64 bits.
    std::uint64_t next();
    // Fills the bytes with fresh random bytes, eight from each draw.
    void fill(std::span<std::uint8_t> bytes);

private:
    std::uint64_t state_[4];
};
