/*
 * formatText fills printf-style conversions from a list of FormatArg values. formatChecked uses a
 * translated format only when its conversions match the English ones in kind, count and order,
 * with flags, width and precision free to differ; otherwise it formats the English text.
 */
#include <gtest/gtest.h>

#include "platform/base/CheckedFormat.h"

using platform::formatChecked;
using platform::formatText;

namespace {

struct FormatCase {
    const char* format;
    std::vector<platform::FormatArg> args;
    const char* expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << '"' << c.format << "\" gives \"" << c.expected << '"';
}

class FormatTextTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTextTest, FillsConversionsWithTheirArguments) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(formatText(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected));
}

// An argument of another kind is still printed, as 7 for %s and text for %d. A missing argument
// leaves its conversion empty. %n and an oversized width stay in the text as written, and -1 for
// %u wraps to 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Conversions, FormatTextTest,
    testing::Values(
        FormatCase{"Pass %d/%d", {2, 3}, "Pass 2/3"},
        FormatCase{"%u hrs %u mins %u secs", {0u, 6u, 40u}, "0 hrs 6 mins 40 secs"},
        FormatCase{
            "File %s\nWriting Value 0x%02X", {"/a b", 0xAu}, "File /a b\nWriting Value 0x0A"},
        FormatCase{"Size :%.2f KB", {1.5}, "Size :1.50 KB"},
        FormatCase{"%5s|%-5s|%.2s", {"ab", "cd", "xyz"}, "   ab|cd   |xy"},
        FormatCase{"100%% %c", {65}, "100% A"}, FormatCase{"%lld %I64u", {-5ll, 7ull}, "-5 7"},
        FormatCase{"%u", {-1}, "4294967295"}, FormatCase{"%s and %d", {7, "text"}, "7 and text"},
        FormatCase{"%s %s", {"one"}, "one "}, FormatCase{"%n %s", {"x"}, "%n %s"},
        FormatCase{"%99999d", {1}, "%99999d"}, FormatCase{"Löschen %s", {"ä"}, "Löschen ä"}));

struct CheckedCase {
    const char* translated;
    const char* english;
    const char* expected;
};

void PrintTo(const CheckedCase& c, std::ostream* os) {
    *os << '"' << c.translated << "\" for \"" << c.english << '"';
}

class FormatCheckedTest : public testing::TestWithParam<CheckedCase> {};

TEST_P(FormatCheckedTest, UsesTheTranslationOnlyWhenItsConversionsMatch) {
    const CheckedCase& c = GetParam();
    // The same path and number fill each case, so a fallback shows up as the English wording.
    const std::vector<platform::FormatArg> args{"/card/a.jpg", 5};
    EXPECT_EQ(formatChecked(QString::fromUtf8(c.translated), QString::fromUtf8(c.english), args),
              QString::fromUtf8(c.expected));
}

// Reordered, missing or extra conversions, %n, an escaped %% and a %x where %d stood all count as
// mismatches and give the English text.
INSTANTIATE_TEST_SUITE_P(
    Translations, FormatCheckedTest,
    testing::Values(CheckedCase{"Datei %s (%d)", "File %s (%d)", "Datei /card/a.jpg (5)"},
                    CheckedCase{"Datei %-20.3s (%5d)", "File %s (%d)",
                                "Datei /ca                  (    5)"},
                    CheckedCase{"(%d) Datei %s", "File %s (%d)", "File /card/a.jpg (5)"},
                    CheckedCase{"Datei %s", "File %s (%d)", "File /card/a.jpg (5)"},
                    CheckedCase{"Datei %s %d %s", "File %s (%d)", "File /card/a.jpg (5)"},
                    CheckedCase{"Datei %n", "File %s (%d)", "File /card/a.jpg (5)"},
                    CheckedCase{"Datei %%s %%d", "File %s (%d)", "File /card/a.jpg (5)"},
                    CheckedCase{"Datei %x (%d)", "File %s (%d)", "File /card/a.jpg (5)"}));

}  // namespace
