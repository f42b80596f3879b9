#pragma once
// The pass of the two zero-and-skip methods: zero chunks of 32,768 bytes, each followed by a
// skipped stretch that counts as done, so that the end of the data after the last chunk may stay
// unwritten. The pass shows its texts once and reports no progress; the gate is asked before
// every chunk.

#include <cstdint>

class PassSequence;

bool ZeroAndSkip(PassSequence& passes, std::uint64_t skip);
