#pragma once
// Arithmetic on sizes and sector counts that stops at the largest value instead of wrapping.

#include <cstdint>
#include <limits>

namespace platform {

// a × b × c, or the largest 64-bit value when the product does not fit.
inline std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
    std::uint64_t ab = 0;
    std::uint64_t abc = 0;
    if (__builtin_mul_overflow(a, b, &ab) || __builtin_mul_overflow(ab, c, &abc))
        return std::numeric_limits<std::uint64_t>::max();
    return abc;
}

}  // namespace platform
