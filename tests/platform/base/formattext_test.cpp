/*
 * FormatText fills conversions from fmtInt, fmtUInt, fmtStr and fmtFloat arguments with
 * printf-like flags, width and precision, except that %f without a precision gives two decimals.
 * Unlike formatText, it leaves a conversion with no fitting argument in the output as written.
 */
#include "platform/base/FormatText.h"

#include <gtest/gtest.h>

TEST(FormatText, ConversionsAsTheProgramUsesThem) {
    struct Case {
        const char* format;
        std::initializer_list<FormatArg> args;
        const char* expected;
    };
    const Case cases[] = {
        {"%.5d: x", {fmtInt(7)}, "00007: x"},
        {"%.5d: x", {fmtInt(123456)}, "123456: x"},
        {"Windows drive %s:", {fmtStr("C")}, "Windows drive C:"},
        {"   (%f GB)", {fmtFloat(1.0)}, "   (1.00 GB)"},
        {"%.3f", {fmtFloat(2.0 / 3.0)}, "0.667"},
        {" %-20.20s", {fmtStr("a-very-long-process-name.exe")}, " a-very-long-process-"},
        {" %-6s|", {fmtStr("ab")}, " ab    |"},
        {"%4d|%-4d|%04d", {fmtInt(5), fmtInt(6), fmtInt(-7)}, "   5|6   |-007"},
        {"%u %x %X", {fmtUInt(42), fmtUInt(255), fmtInt(255)}, "42 ff FF"},
        {"100%% done", {}, "100% done"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(c.format, c.args), QString(c.expected)) << c.format;
}

TEST(FormatText, AConversionWithoutAFittingArgumentStaysAsWritten) {
    // A translated text may carry conversions the caller does not supply, or in another order.
    EXPECT_EQ(FormatText("%s and %s", {fmtStr("one")}), "one and %s");
    EXPECT_EQ(FormatText("LBA: %d", {fmtStr("not a number")}), "LBA: %d");
    // %n and %p stay as text without taking an argument, so x goes to %s.
    EXPECT_EQ(FormatText("%n%p%s", {fmtStr("x")}), "%n%px");
    EXPECT_EQ(FormatText("trailing %", {fmtInt(1)}), "trailing %");
    // A huge width is not honoured in full; the output stays under 2000 characters.
    EXPECT_EQ(FormatText("%999999999d", {fmtInt(1)}).size() < 2000, true);
}
