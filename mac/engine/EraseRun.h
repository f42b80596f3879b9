#pragma once
// One erase of a whole medium with zeros, a batch of runs per step, so that the caller can let
// its window live between two steps. A batch is as many whole runs of sectors as fit in
// kBatchBytes (at least one run), written at once so that the medium gets large writes. A batch
// that is not taken goes run by run, as the erase does wherever a write failed: a run that
// cannot be written is tried again sector by sector: after a failed attempt the run length drops
// to one sector, for at most 1 + retry count attempts in all; when every attempt fails that one
// sector is left as it was, counted and remembered, and the erase goes on with the next.
//
// The log gets one line per stretch of failed writes (not one per attempt), when the stretch
// ends: its sectors, the failed attempts and the sectors left as they were.
//
// Main thread only (the device's thread).

#include "mac/engine/GCustomDevice.h"
#include "platform/base/AlignedBuffer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mac {

class EraseRun {
public:
    // Sectors left as they were, first and count, in ascending order.
    struct Range {
        std::uint64_t first;
        std::uint64_t count;
    };

    // The largest write of a batch of runs.
    static constexpr std::size_t kBatchBytes = 4 * 1048576;

    // The device is open for writing. totalSec sectors of bytesPerSector bytes are written in
    // runs of secAtOnce sectors (at least 1); retryCount further attempts follow a failed one.
    EraseRun(GCustomDevice& device, std::uint64_t totalSec, std::int32_t bytesPerSector,
             std::int32_t secAtOnce, std::int32_t retryCount);
    // Logs a stretch of failed writes still open (an erase that was stopped).
    ~EraseRun();
    EraseRun(const EraseRun&) = delete;
    EraseRun& operator=(const EraseRun&) = delete;

    bool done() const { return pos_ >= total_; }
    // Writes the next run (with its retries) and moves on.
    void step();

    // The first sector not yet handled, and the sectors of the whole erase.
    std::uint64_t position() const { return pos_; }
    std::uint64_t totalSectors() const { return total_; }
    // position × 100 / total sectors (100 for an empty medium).
    int percent() const;
    // Failed write attempts so far.
    std::uint64_t errorCount() const { return errors_; }
    std::uint64_t skippedSectors() const { return skippedSectors_; }
    const std::vector<Range>& skipped() const { return skipped_; }
    // The skipped sectors for a message: "7, 100-103", the first ranges only, "..." after them.
    QString skippedText(std::size_t maxRanges = 8) const;

    // Called at the first failed attempt of the erase (the erase goes on after it returns).
    std::function<void()> onFirstFailure;

private:
    GCustomDevice& device_;
    std::uint64_t total_;
    std::uint32_t secAtOnce_;
    std::uint32_t batchSectors_;
    std::int32_t retryCount_;
    platform::AlignedBuffer zeros_;
    std::uint64_t pos_ = 0;
    std::uint64_t runByRunUntil_ = 0;  // sectors before it go run by run (a batch failed there)
    std::uint64_t errors_ = 0;
    std::uint64_t skippedSectors_ = 0;
    std::vector<Range> skipped_;

    // The stretch of failed writes not yet logged.
    struct FailedStretch {
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        std::uint64_t attempts = 0;
        std::uint64_t skipped = 0;
    };
    std::optional<FailedStretch> failed_;

    bool writeBatch();
    void skip(std::uint64_t sector);
    void noteFailure(std::uint64_t first, std::uint32_t count);
    void logFailedStretch();
};

}  // namespace mac
