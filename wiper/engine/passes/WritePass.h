#pragma once
// The pass writer: one overwrite pass over size bytes from the current position of the file,
// taken from the leased pass buffer.
//
// mode 0: random data, the generator seeded with the current second at the start of the pass and
//         a fresh block generated for each block;
// mode 1: the first pattern byte repeated;
// mode n >= 2: the n pattern bytes repeated from the start of the buffer.
// The bytes follow the block rule: blocks of 65,536 bytes, then 8,192, 1,024 and 128 for the
// rest, then single bytes; each block starts at the start of the buffer (a pattern begins anew
// with its first byte, random bytes continue the generator's sequence, and each single random
// byte is the low byte of one draw). The blocks are composed into runs of up to kPassRunSize
// bytes, and each run is one write: before each run the gate is asked; after it the progress
// gets the run's bytes (file mode) or an elapsed-time refresh (drive mode). The pass ends with
// one flush. A failed or empty write or a failed flush fails the pass.

#include <cstdint>
#include <span>

#include "wiper/engine/passes/PassContext.h"
#include "wiper/engine/passes/PassLease.h"
#include "wiper/engine/passes/PassResult.h"
#include "wiper/engine/passes/WipeFile.h"

PassResult WritePass(PassLease& lease, std::span<const std::uint8_t> pattern, int mode,
                     WipeFile& file, std::uint64_t size, const PassContext& context);

// Fills the bytes with random bytes from the generator, without seeding it.
void FillRandom(PassRandom& random, std::span<std::uint8_t> bytes);

// Writes length bytes from data, continuing short writes. Used by every pass.
PassResult WriteBlock(WipeFile& file, const std::uint8_t* data, std::size_t length);

// Flushes the file; a failure fails the pass.
PassResult FlushPass(WipeFile& file);
