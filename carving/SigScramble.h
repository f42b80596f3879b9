#pragma once
// The byte-wise transform that hides the record bodies of the signature database. Every reader
// and every writer of "filsigdm.dat" uses these three constants; changing one makes every
// existing database unreadable.

#include <cstdint>
#include <span>

namespace sigscramble {

inline constexpr std::uint8_t kFirstXor = 0x5A;
inline constexpr std::uint8_t kAddend = 0x3D;
inline constexpr std::uint8_t kSecondXor = 0xC6;

// Reading direction: xor, add, xor.
constexpr std::uint8_t unscramble(std::uint8_t b) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>((b ^ kFirstXor) + kAddend) ^
                                     kSecondXor);
}
// Writing direction, the exact inverse: xor with the second, subtract, xor with the first.
constexpr std::uint8_t scramble(std::uint8_t b) {
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>((b ^ kSecondXor) - kAddend) ^
                                     kFirstXor);
}

inline void unscrambleInPlace(std::span<std::uint8_t> bytes) {
    for (std::uint8_t& b : bytes)
        b = unscramble(b);
}
inline void scrambleInPlace(std::span<std::uint8_t> bytes) {
    for (std::uint8_t& b : bytes)
        b = scramble(b);
}

}  // namespace sigscramble
