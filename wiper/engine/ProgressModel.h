#pragma once
// The numbers behind the progress bar of a running wipe: a range and a position counted in
// steps of 1,024 bytes, the bytes written that do not yet make a whole step (the carry), and
// the elapsed-time text. Range and position are 64-bit, so a long wipe of a large medium never
// wraps; BarView scales them down to what a bar widget holds. A position beyond the range is
// shown as a full bar.
//
// Threads: not shared; the progress dialog keeps one on the GUI thread.

#include <QString>
#include <cstdint>

// What a bar widget with an int range shows.
struct BarView {
    int maximum = 0;
    int value = 0;
    bool operator==(const BarView&) const = default;
};

class ProgressModel {
public:
    static constexpr std::uint32_t kUnit = 1024;  // bytes per step

    // Range 0 to bytes / kUnit; position and carry stay.
    void SetByteRange(std::uint64_t bytes);
    // Advances the position by the whole steps of carry + bytes and keeps the rest as carry.
    void AddProgress(std::uint64_t bytes);
    void ResetPosition() { position_ = 0; }
    void SetPosition(std::uint64_t position) { position_ = position; }
    // Range 0 to steps, counted in whatever the caller counts (fill files being deleted).
    void SetStepRange(std::uint64_t steps) { range_ = steps; }

    std::uint64_t range() const { return range_; }
    std::uint64_t position() const { return position_; }
    std::uint32_t carry() const { return carry_; }
    BarView bar() const;

private:
    std::uint64_t range_ = 0;
    std::uint64_t position_ = 0;
    std::uint32_t carry_ = 0;
};

// The duration between start and now as 61488 "%u hrs %u mins %u secs"; a clock that went
// back before the start shows 0 seconds.
QString ElapsedText(std::uint64_t startSeconds, std::uint64_t nowSeconds);
