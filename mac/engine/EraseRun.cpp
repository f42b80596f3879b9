#include "mac/engine/EraseRun.h"

#include "mac/engine/MacLog.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace mac {

EraseRun::EraseRun(GCustomDevice& device, std::uint64_t totalSec, std::int32_t bytesPerSector,
                   std::int32_t secAtOnce, std::int32_t retryCount)
    : device_(device),
      total_(totalSec),
      secAtOnce_(static_cast<std::uint32_t>(std::max(secAtOnce, 1))),
      retryCount_(std::max(retryCount, 0)),
      zeros_(std::size_t{secAtOnce_} * static_cast<std::size_t>(std::max(bytesPerSector, 0)), 0) {}

int EraseRun::percent() const {
    if (total_ == 0)
        return 100;
    if (pos_ <= std::numeric_limits<std::uint64_t>::max() / 100)
        return static_cast<int>(pos_ * 100 / total_);
    return static_cast<int>(pos_ / (total_ / 100));
}

void EraseRun::step() {
    if (done())
        return;
    auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(secAtOnce_, total_ - pos_));
    std::uint64_t advance = 0;
    for (std::int32_t attempt = 0; attempt <= retryCount_; ++attempt) {
        const std::uint32_t written = device_.writeSectors(zeros_, pos_, length);
        if (written > 0) {
            advance = std::min<std::uint64_t>(written, length);
            break;
        }
        MacLog(QStringLiteral("Error writing sector: %1, count: %2, try: %3")
                   .arg(pos_)
                   .arg(length)
                   .arg(attempt));
        if (errors_++ == 0 && onFirstFailure)
            onFirstFailure();
        length = 1;
    }
    if (advance == 0) {
        skip(pos_);
        advance = 1;
    }
    pos_ += advance;
}

void EraseRun::skip(std::uint64_t sector) {
    ++skippedSectors_;
    if (!skipped_.empty() && skipped_.back().first + skipped_.back().count == sector)
        ++skipped_.back().count;
    else
        skipped_.push_back({sector, 1});
}

QString EraseRun::skippedText(std::size_t maxRanges) const {
    QStringList parts;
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
