/*
 * Erases a medium step by step. Each step tries one batch write first; when that is not possible
 * it writes one run with retries. A batch that the device refuses marks its stretch to be written
 * run by run. Failed attempts merge into one open stretch, which is logged when a later write
 * succeeds, when the erase ends, or when the object is destroyed. Sectors that cannot be written
 * are counted and merged into ascending ranges.
 */
#include "mac/engine/EraseRun.h"

#include "mac/engine/MacLog.h"

#include <QStringList>
#include <algorithm>
#include <cstring>
#include <limits>

namespace mac {

namespace {

// Whole runs per batch: as many as fit in the batch bytes, at least one.
std::uint32_t batchSectors(std::uint32_t secAtOnce, std::int32_t bytesPerSector) {
    // For example, 64 sectors of 512 bytes is 32768 bytes, and 128 runs fit in 4 MiB, giving 8192
    // sectors. A run of 2048 sectors of 4096 bytes is 8 MiB, which gives 0 runs, raised to 1, so
    // 2048 sectors.
    const std::uint64_t runBytes =
        std::uint64_t{secAtOnce} * std::max<std::int32_t>(bytesPerSector, 1);
    const std::uint64_t runs = std::max<std::uint64_t>(1, EraseRun::kBatchBytes / runBytes);
    return static_cast<std::uint32_t>(runs * secAtOnce);
}

}  // namespace

// secAtOnce is raised to at least 1 and retryCount to at least 0. The zero buffer holds a whole
// batch, so it also serves any shorter write; a bytes-per-sector of 0 or less gives an empty
// buffer.
EraseRun::EraseRun(GCustomDevice& device, std::uint64_t totalSec, std::int32_t bytesPerSector,
                   std::int32_t secAtOnce, std::int32_t retryCount)
    : device_(device),
      total_(totalSec),
      secAtOnce_(static_cast<std::uint32_t>(std::max(secAtOnce, 1))),
      batchSectors_(batchSectors(secAtOnce_, bytesPerSector)),
      retryCount_(std::max(retryCount, 0)),
      zeros_(std::size_t{batchSectors_} * static_cast<std::size_t>(std::max(bytesPerSector, 0))) {
    // Filled only when the buffer was allocated.
    if (zeros_.valid())
        std::memset(zeros_.data(), 0, zeros_.size());
}

EraseRun::~EraseRun() {
    logFailedStretch();
}

// An empty medium counts as finished.
int EraseRun::percent() const {
    if (total_ == 0)
        return 100;
    // pos_ * 100 would overflow above this bound, so past it the total is divided first. That is
    // coarser but stays in range.
    if (pos_ <= std::numeric_limits<std::uint64_t>::max() / 100)
        return static_cast<int>(pos_ * 100 / total_);
    return static_cast<int>(pos_ / (total_ / 100));
}

bool EraseRun::writeBatch() {
    // No batch inside a stretch where a batch was refused, nor when the remaining sectors fit in
    // one run.
    if (pos_ < runByRunUntil_ || total_ - pos_ <= secAtOnce_)
        return false;
    const auto length =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(batchSectors_, total_ - pos_));
    const std::uint32_t written = device_.writeSectors(
        std::span<const std::uint8_t>(zeros_.data(), zeros_.size()), pos_, length);
    if (written == 0) {
        // Not taken: this stretch goes run by run, with the retries of a failed run.
        runByRunUntil_ = pos_ + length;
        return false;
    }
    // A report larger than the request is capped, so the position never passes the batch.
    pos_ += std::min<std::uint64_t>(written, length);
    return true;
}

void EraseRun::step() {
    if (done())
        return;
    if (writeBatch()) {
        logFailedStretch();
        return;
    }
    // The last run may be shorter: with 10 sectors left and runs of 64, it is 10.
    auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(secAtOnce_, total_ - pos_));
    std::uint64_t advance = 0;
    bool failedHere = false;
    // With retryCount 2 there are at most 3 attempts: the full run, then single sectors.
    for (std::int32_t attempt = 0; attempt <= retryCount_; ++attempt) {
        const std::uint32_t written = device_.writeSectors(
            std::span<const std::uint8_t>(zeros_.data(), zeros_.size()), pos_, length);
        if (written > 0) {
            advance = std::min<std::uint64_t>(written, length);
            break;
        }
        failedHere = true;
        noteFailure(pos_, length);
        // The post-increment makes the callback fire only when the count was 0 before this
        // failure, that is, once per erase.
        if (errors_++ == 0 && onFirstFailure)
            onFirstFailure();
        length = 1;
    }
    // Every attempt failed, so the one sector at the position is left as it was and the erase
    // moves past it; each step always advances.
    if (advance == 0) {
        skip(pos_);
        advance = 1;
    }
    pos_ += advance;
    // A step with a failed attempt keeps the stretch open so that failures in the next sectors
    // join it. It is logged once a step writes cleanly or the erase ends.
    if (!failedHere || done())
        logFailedStretch();
}

void EraseRun::noteFailure(std::uint64_t first, std::uint32_t count) {
    // A failure that touches or overlaps the open stretch extends it; one after a gap first logs
    // the old stretch. For example, a stretch 10-12 and a failure at 13 becomes 10-13, while a
    // failure at 20 logs 10-12 and starts 20-20.
    const std::uint64_t last = first + count - 1;
    if (failed_ && first > failed_->last + 1)
        logFailedStretch();
    if (!failed_)
        failed_ = FailedStretch{first, last, 0, 0};
    failed_->last = std::max(failed_->last, last);
    ++failed_->attempts;
}

void EraseRun::logFailedStretch() {
    if (!failed_)
        return;
    MacLog(QStringLiteral("Error writing sectors: %1-%2, failed tries: %3, sectors left as they "
                          "were: %4")
               .arg(failed_->first)
               .arg(failed_->last)
               .arg(failed_->attempts)
               .arg(failed_->skipped));
    failed_.reset();
}

void EraseRun::skip(std::uint64_t sector) {
    ++skippedSectors_;
    if (failed_)
        ++failed_->skipped;
    // Consecutive skipped sectors extend the last range: 7, then 8, gives {7, 2}.
    if (!skipped_.empty() && skipped_.back().first + skipped_.back().count == sector)
        ++skipped_.back().count;
    else
        skipped_.push_back({sector, 1});
}

QString EraseRun::skippedText(std::size_t maxRanges) const {
    QStringList parts;
    // With ranges {7,1} and {100,4} this gives "7, 100-103". More ranges than maxRanges end with
    // "...".
    for (std::size_t i = 0; i < skipped_.size() && i < maxRanges; ++i) {
        const Range& r = skipped_[i];
        parts << (r.count == 1 ? QString::number(r.first)
                               : QStringLiteral("%1-%2").arg(r.first).arg(r.first + r.count - 1));
    }
    if (skipped_.size() > maxRanges)
        parts << QStringLiteral("...");
    return parts.join(QStringLiteral(", "));
}

}  // namespace mac
