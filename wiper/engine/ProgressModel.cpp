#include "wiper/engine/ProgressModel.h"

#include <algorithm>
#include <limits>

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

// Truncates to whole steps: 5,000 bytes give a range of 4.
void ProgressModel::SetByteRange(std::uint64_t bytes) {
    range_ = bytes / kUnit;
}

void ProgressModel::AddProgress(std::uint64_t bytes) {
    // Position 3, carry 1,000, and 100 bytes give a total of 4,172, which becomes position 4 and
    // carry 76.
    const std::uint64_t total = position_ * kUnit + carry_ + bytes;
    position_ = total / kUnit;
    carry_ = static_cast<std::uint32_t>(total - position_ * kUnit);
}

BarView ProgressModel::bar() const {
    constexpr std::uint64_t kWidgetMax = std::numeric_limits<int>::max();
    // Both numbers are divided by the same power of two until the range fits the widget.
    int shift = 0;
    // A range of 2^32 needs a shift of 2 and is shown as 2^30.
    while ((range_ >> shift) > kWidgetMax)
        ++shift;
    // Clamped before the shift, so the value never exceeds the maximum.
    const std::uint64_t shown = std::min(position_, range_);
    return {static_cast<int>(range_ >> shift), static_cast<int>(shown >> shift)};
}

QString ElapsedText(std::uint64_t startSeconds, std::uint64_t nowSeconds) {
    const std::uint64_t elapsed = nowSeconds > startSeconds ? nowSeconds - startSeconds : 0;
    // 3,725 seconds give 1, 2 and 5.
    return skarvel::FormatResString(skarvel::res::IDS_DURATION,
                                    {elapsed / 3600, elapsed / 60 % 60, elapsed % 60});
}
