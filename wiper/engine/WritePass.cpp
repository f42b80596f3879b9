/*
 * Fills the pass buffer once according to the mode, then writes it over the file block by block.
 * Each block gets a gate check and a progress report, and the whole pass ends with one flush.
 */
#include "wiper/engine/WritePass.h"

#include <algorithm>

void FillRandom(PassRandom& random, std::span<std::uint8_t> bytes) {
    random.fill(bytes);
}

// Loops on short writes until every byte is taken; a write of zero bytes fails the block rather
// than looping forever.
PassResult WriteBlock(WipeFile& file, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const std::int64_t n = file.write(data, length);
        if (n < 0)
            return PassResult::failed(QStringLiteral("Writing failed: %1").arg(file.lastError()));
        if (n == 0)
            return PassResult::failed(QStringLiteral("Writing failed: no byte was written"));
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return {};
}

PassResult FlushPass(WipeFile& file) {
    if (file.flush())
        return {};
    return PassResult::failed(
        QStringLiteral("Writing the data to the medium failed: %1").arg(file.lastError()));
}

PassResult WritePass(PassLease& lease, std::span<const std::uint8_t> pattern, int mode,
                     WipeFile& file, std::uint64_t size, const PassContext& context) {
    if (!lease.held())
        return PassResult::failed(QStringLiteral("The pass buffer is in use by another wipe"));
    const auto buffer = lease.buffer();
    // Mode 0 is random data reseeded from the context's seconds, mode 1 repeats one byte, and mode
    // n repeats the first n pattern bytes.
    if (mode < 0 || (mode >= 1 && pattern.size() < static_cast<std::size_t>(mode)))
        return PassResult::failed(QStringLiteral("Pass mode %1 without its pattern").arg(mode));
    if (mode == 0) {
        lease.random().seed(context.seconds());
    } else if (mode == 1) {
        std::fill(buffer.begin(), buffer.end(), pattern[0]);
    } else {
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = pattern[i % static_cast<std::size_t>(mode)];
    }

    std::uint64_t written = 0;
    std::uint64_t block = kPassBufferSize;
    while (written < size) {
        const std::uint64_t blocks = (size - written) / block;
        for (std::uint64_t b = 0; b < blocks; ++b) {
            if (context.gate && !context.gate->ContinueWipe())
                return PassResult::stopped();
            // Every block starts at the buffer's beginning, so the pattern phase restarts with
            // each block.
            const auto bytes = buffer.first(static_cast<std::size_t>(block));
            if (mode == 0)
                FillRandom(lease.random(), bytes);
            if (PassResult r = WriteBlock(file, bytes.data(), bytes.size()); !r.done())
                return r;
            written += block;
            if (context.progress) {
                // In drive mode only the elapsed time is updated; otherwise the byte count
                // advances.
                if (context.driveMode)
                    context.progress->UpdateElapsedTime();
                else
                    context.progress->AddProgress(block);
            }
        }
        // Once no full block fits, the block shrinks eightfold, and to one byte once that falls
        // below 128. From 65,536 it runs 8,192, 1,024, 128, then 1, which finishes any tail.
        block = block / 8 < 128 ? 1 : block / 8;
    }
    return FlushPass(file);
}
