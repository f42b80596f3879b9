/*
 * Checks three startup helpers: which argument lists turn on safe mode, how an optional packed
 * system version becomes a log line, a too-old flag and a version text, and how a byte count
 * becomes the real memory line in kilobytes.
 */
#include "mac/engine/StartupChecks.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(SafeMode, OnlyTheWholeSecondArgumentSelectsIt) {
    // Only an argument list of exactly two entries whose second is "-safe", byte for byte, selects
    // safe mode; a repeat, a case change, a trailing space, a longer word or a later position all
    // give false.
    const struct {
        std::vector<const char*> args;
        bool safe;
    } cases[] = {
        {{"tembrixmac", "-safe"}, true},       {{"tembrixmac"}, false},
        {{"tembrixmac", "-Safe"}, false},      {{"tembrixmac", "-safe "}, false},
        {{"tembrixmac", "safe"}, false},       {{"tembrixmac", "-safe", "-safe"}, false},
        {{"tembrixmac", "x", "-safe"}, false}, {{"tembrixmac", "-safer"}, false},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = c.args;
        // The trailing null makes the array end like a real argv, but argc is taken from
        // args.size(), so the null is never counted as an argument.
        argv.push_back(nullptr);
        EXPECT_EQ(IsSafeModeArguments(static_cast<int>(c.args.size()), argv.data()), c.safe)
            << c.args.size() << " " << c.args.back();
    }
}

TEST(SystemVersion, OldVersionsWarnAndTheLogLineSpellsTheVersion) {
    // Each hex digit after the leading "10" prints as one part, so 0x100F spells 10.0.f and counts
    // as too old while 0x1010 does not; an absent value gives empty texts and no warning.
    const struct {
        std::optional<std::uint32_t> value;
        const char* log;
        bool tooOld;
        const char* text;
    } cases[] = {
        {0x1039, "Mac OS version: 10.3.9 (hex: 1039h)", false, "10.3.9"},
        {0x100F, "Mac OS version: 10.0.f (hex: 100fh)", true, "10.0.f"},
        {0x1010, "Mac OS version: 10.1.0 (hex: 1010h)", false, "10.1.0"},
        {std::nullopt, "", false, ""},
    };
    for (const auto& c : cases) {
        const SystemVersionCheck check = CheckSystemVersion(c.value);
        EXPECT_EQ(check.logLine, c.log);
        EXPECT_EQ(check.tooOld, c.tooOld);
        EXPECT_EQ(check.versionText, c.text);
    }
}

TEST(RealMemory, KilobytesOfTheBytes) {
    EXPECT_EQ(RealMemoryLine(0), "Real Memory available: 0 KB");
    // 8 << 40 bytes is 8796093022208; divided by 1024 that gives the 8589934592 KB the line must
    // show.
    EXPECT_EQ(RealMemoryLine(8ULL << 40), "Real Memory available: 8589934592 KB");
    EXPECT_GT(PhysicalMemoryBytes(), 0u);
}

}  // namespace
