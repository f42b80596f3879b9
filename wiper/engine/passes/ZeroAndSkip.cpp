/*
 * Writes the zero-and-skip pass. The pass zeroes a chunk, then seeks past the skipped stretch. It
 * repeats this until the counted position reaches the size, then flushes once. ZeroAndSkip guards
 * the sequence and records the outcome.
 */
#include "wiper/engine/passes/ZeroAndSkip.h"

#include <algorithm>

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/engine/passes/WritePass.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

// Half the pass buffer: only this much of it is zeroed and written per chunk.
constexpr std::uint64_t kChunk = 32768;

PassResult zeroAndSkip(PassSequence& passes, std::uint64_t skip) {
    const auto buffer = passes.lease().buffer();
    // Safe to use the buffer here only because ZeroAndSkip has already found the lease held.
    std::fill(buffer.begin(), buffer.begin() + kChunk, std::uint8_t{0});
    ShowPassTexts(passes.context(), PassKind::AlternateZero, 1, passes.total(), passes.label());
    WipeFile& file = passes.file();
    const std::uint64_t size = passes.size();
    std::uint64_t counted = 0;
    while (counted < size) {
        if (passes.context().gate && !passes.context().gate->ContinueWipe())
            return PassResult::stopped();
        const std::uint64_t chunk = std::min(kChunk, size - counted);
        if (PassResult r = WriteBlock(file, buffer.data(), static_cast<std::size_t>(chunk));
            !r.done())
            return r;
        const std::uint64_t before = counted;
        // Example: size 100,000 and skip 65,536. The first chunk writes 32,768 bytes and counted
        // becomes 98,304. The next chunk writes the remaining 1,696 bytes and counted is capped at
        // 100,000. The progress gets 98,304 and then 1,696, the whole size.
        counted = std::min(counted + chunk + skip, size);
        // The seek also runs after the last chunk, leaving the position at the size.
        if (!file.seek(counted))
            return PassResult::failed(
                skarvel::FormatResString(skarvel::res::IDS_PASS_SKIP_FAILED, {file.lastError()}));
        // The chunk and the stretch it skips are done: the bar moves over both.
        if (passes.context().progress) {
            if (passes.context().driveMode)
                passes.context().progress->UpdateElapsedTime();
            else
                passes.context().progress->AddProgress(counted - before);
        }
    }
    return FlushPass(file);
}

}  // namespace

bool ZeroAndSkip(PassSequence& passes, std::uint64_t skip) {
    if (!passes.result().done())
        return false;
    // The lease is checked before its buffer is touched, and the refusal is recorded like any
    // failed pass.
    if (!passes.lease().held())
        return passes.record(
            PassResult::failed(QStringLiteral("The pass buffer is in use by another wipe")));
    return passes.record(zeroAndSkip(passes, skip));
}
