#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "wiper/engine/ProgressModel.h"

namespace {

struct StepCase {
    const char* name;
    std::uint64_t byteRange;
    std::vector<std::uint64_t> added;
    std::uint64_t range;
    std::vector<std::uint64_t> positions;  // after each call
    std::vector<std::uint32_t> carries;
};

class ProgressStepTest : public testing::TestWithParam<StepCase> {};

TEST_P(ProgressStepTest, CountsWholeKilobytesAndCarriesTheRest) {
    const StepCase& c = GetParam();
    ProgressModel model;
    model.SetByteRange(c.byteRange);
    EXPECT_EQ(model.range(), c.range);
    for (std::size_t i = 0; i < c.added.size(); ++i) {
        model.AddProgress(c.added[i]);
        EXPECT_EQ(model.position(), c.positions[i]) << "after call " << i;
        EXPECT_EQ(model.carry(), c.carries[i]) << "after call " << i;
    }
}

constexpr std::uint64_t kTenMegabytes = 10u << 20;

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressStepTest,
    testing::Values(
        // A file wipe of 10 MB with three passes.
        StepCase{"BlocksOf64K",
                 3 * kTenMegabytes,
                 {65536, 65536, 65536},
                 30720,
                 {64, 128, 192},
                 {0, 0, 0}},
        StepCase{"SmallBlocksCarry",
                 3 * kTenMegabytes,
                 {1000, 1000, 1000, 1000},
                 30720,
                 {0, 1, 2, 3},
                 {1000, 976, 952, 928}},
        // The remainder blocks of a pass: 8 KiB, 1 KiB, 128 bytes and single bytes.
        StepCase{"RemainderBlocks",
                 9473,
                 {8192, 1024, 128, 1, 128},
                 9,
                 {8, 9, 9, 9, 9},
                 {0, 0, 128, 129, 257}},
        // A range below one step, and a position that runs past its range.
        StepCase{"TinyRange", 500, {500, 1000}, 0, {0, 1}, {500, 476}},
        // A Gutmann wipe (35 passes) of a 128 GB card: more steps than 32 bits hold.
        StepCase{"BeyondThirtyTwoBits",
                 35ull * 128'000'000'000ull,
                 {65536},
                 4'375'000'000ull,
                 {64},
                 {0}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ProgressModel, BarShowsTheModelWithinTheWidgetRange) {
    ProgressModel model;
    model.SetByteRange(3 * kTenMegabytes);
    model.AddProgress(65536);
    EXPECT_EQ(model.bar(), (BarView{30720, 64}));

    // Beyond the range: a full bar.
    model.SetPosition(40000);
    EXPECT_EQ(model.bar(), (BarView{30720, 30720}));

    // More fill files than a 16-bit range holds.
    model.SetStepRange(70000);
    model.SetPosition(69999);
    EXPECT_EQ(model.bar(), (BarView{70000, 69999}));
    model.ResetPosition();
    EXPECT_EQ(model.bar(), (BarView{70000, 0}));

    // A range beyond int is scaled, and half way stays half way.
    model.SetStepRange(4'375'000'000ull);
    model.SetPosition(2'187'500'000ull);
    const BarView big = model.bar();
    EXPECT_GT(big.maximum, std::numeric_limits<int>::max() / 2);
    EXPECT_EQ(big.value, big.maximum / 2);
    model.SetPosition(std::numeric_limits<std::uint64_t>::max() / 2048);
    EXPECT_EQ(model.bar().value, big.maximum);
}

TEST(ProgressModel, ElapsedTextInHoursMinutesAndSeconds) {
    const std::uint64_t start = 1'700'000'000;
    const struct {
        std::uint64_t now;
        const char* text;
    } cases[] = {
        {start, "0 hrs 0 mins 0 secs"},
        {start + 59, "0 hrs 0 mins 59 secs"},
        {start + 3600, "1 hrs 0 mins 0 secs"},
        {start + 86399, "23 hrs 59 mins 59 secs"},
        {start + 90061, "25 hrs 1 mins 1 secs"},
        {start - 5, "0 hrs 0 mins 0 secs"},  // the clock went back
    };
    for (const auto& c : cases)
        EXPECT_EQ(ElapsedText(start, c.now), QString::fromLatin1(c.text)) << c.now - start;
}

}  // namespace
