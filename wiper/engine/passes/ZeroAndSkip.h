#pragma once
// The pass of the two zero-and-skip methods: zero chunks of 32,768 bytes, each followed by a
// skipped stretch that counts as done, so that the end of the data after the last chunk may stay
// unwritten. The pass shows its texts once; after every chunk the progress gets the chunk and
// its skipped stretch (file mode) or an elapsed-time refresh (drive mode), so that the pass moves
// the bar over the whole size as a written pass does. The gate is asked before every chunk.

#include <cstdint>

class PassSequence;

bool ZeroAndSkip(PassSequence& passes, std::uint64_t skip);
