/*
 * Checks every wipe method against a table of its passes, run on a 200-byte memory file: the
 * progress pass line, the file-mode status text and the first four bytes flushed after each pass.
 * Expected texts come from the templates below with the label put in, and expected heads are
 * either literal hex or are rebuilt from a PassRandom seeded with the same second that the
 * contexts report. Hex formatting is shared so that both sides compare as equal strings. Further
 * tests cover random-write pass counts, a zero count, the Gutmann pass offset, and drive-mode
 * texts that name the mount point.
 */
#include <gtest/gtest.h>

#include <map>

#include "WipeTestSupport.h"
#include "wiper/engine/methods/CGutmannWrite.h"
#include "wiper/engine/methods/CRandomWrite.h"
#include "wiper/engine/methods/WipeMethodTable.h"
#include "wiper/engine/passes/PassKind.h"
#include "wiper/engine/passes/PassRandom.h"

namespace {

// Every Wipe call here gets this as the file name, so each expected file-mode text must contain it
// exactly once in place of %s.
const QString kPassLabel = QStringLiteral("/media/card/DCIM/photo 1.jpg");

// The status text of each pass kind in file mode, the label standing for %s.
const std::map<std::string, QString> kFileTexts = {
    {"zero", "File %s:\nWriting Zeros"},
    {"ones", "File %s\nWriting 0xFF on all bytes"},
    {"random", "File %s\nWriting Random Values"},
    {"random constant", "File %s\nWriting random values"},
    {"NAVSO MFM", "File %s\nWriting 0xbfffffff on all bytes"},
    {"NAVSO RLL", "File %s\nWriting 0x27ffffff on all bytes"},
    {"0x55", "File %s\nWriting value 0x55"},
    {"0xAA", "File %s\nWriting value 0xAA"},
    {"pattern", "File %s\n Writing Pattern Sequence"},
    {"alternate zero", "File %s\nWriting Alternate Sector Zero"},
};

// Kinds starting with "byte " have no template; their text is built from the hex digits that
// follow, e.g. "byte BB" gives "File <label>\nWriting Value 0xBB". Other kinds go through at(),
// which throws for a kind missing from the map, so a mistyped row fails loudly.
QString fileText(const std::string& kind) {
    // rfind from position 0 can only match at 0, so this is a starts-with test.
    if (kind.rfind("byte ", 0) == 0)
        return "File " + kPassLabel + "\nWriting Value 0x" + QString::fromStdString(kind.substr(5));
    // A copy is taken because replace edits in place and the map entry is const.
    return QString(kFileTexts.at(kind)).replace("%s", kPassLabel);
}

// The first four bytes after a pass: hex, RND for the random bytes of the test's second, CONST
// for the byte value drawn from it.
QString expectedHead(const std::string& head) {
    // The expectation holds only if a random pass's first draws equal those of a generator seeded
    // with kTestSecond, the value every context's seconds returns in these tests.
    PassRandom random;
    random.seed(kTestSecond);
    // Four bytes, the width of every head in the table.
    std::vector<std::uint8_t> bytes(4);
    if (head == "RND") {
        random.fill(bytes);
    } else if (head == "CONST") {
        // One draw, its low byte repeated: a draw of 0x1234ABCD would give "CD CD CD CD".
        bytes.assign(4, static_cast<std::uint8_t>(random.next() & 0xFF));
    } else {
        // Any other head is already written as hex and is used as it stands.
        return QString::fromStdString(head);
    }
    QStringList hex;
    for (std::uint8_t b : bytes)
        hex << QString::asprintf("%02X", b);
    // Uppercase two-digit hex joined by spaces, e.g. {0x27, 0xFF, 0xFF, 0xFF} gives "27 FF FF FF",
    // the format of the table's literal heads.
    return hex.join(' ');
}

// Formats a flushed head the same way, so a mismatch prints as readable hex rather than raw bytes.
QString hexHead(const std::vector<std::uint8_t>& bytes) {
    QStringList hex;
    for (std::uint8_t b : bytes)
        hex << QString::asprintf("%02X", b);
    return hex.join(' ');
}

// passLine is the expected progress line; kind is a key of kFileTexts or "byte XX"; head is hex
// text, RND or CONST.
struct PassRow {
    const char* passLine;
    std::string kind;
    std::string head;
};

// index selects the method in the list that CreateWipeMethods returns, and it also names the test
// instance.
struct MethodPasses {
    int index;
    std::vector<PassRow> rows;
};

// Lets gtest print a parameter briefly instead of dumping its bytes.
void PrintTo(const MethodPasses& m, std::ostream* os) {
    *os << "method " << m.index << ", passes " << m.rows.size();
}

// Rows are in pass order. Each pattern row starts the three-byte cycle 92 49 24 (or 6D B6 DB) one
// byte later than the row before it. Methods 0 and 1 write the same single pass. The last 35 rows
// of method 13 are method 12's rows, preceded by zero, ones and one random pass.
const MethodPasses kPasses[] = {
    {0,
     {
         {"Pass 1/1", "alternate zero", "00 00 00 00"},
     }},
    {1,
     {
         {"Pass 1/1", "alternate zero", "00 00 00 00"},
     }},
    {2,
     {
         {"Pass 1/1", "zero", "00 00 00 00"},
     }},
    {3,
     {
         {"Pass 1/1", "random", "RND"},
     }},
    {4,
     {
         {"Pass 1/2", "random", "RND"},
         {"Pass 2/2", "zero", "00 00 00 00"},
     }},
    {5,
     {
         {"Pass 1/3", "ones", "FF FF FF FF"},
         {"Pass 2/3", "NAVSO MFM", "BF FF FF FF"},
         {"Pass 3/3", "random", "RND"},
     }},
    {6,
     {
         {"Pass 1/3", "ones", "FF FF FF FF"},
         {"Pass 2/3", "NAVSO RLL", "27 FF FF FF"},
         {"Pass 3/3", "random", "RND"},
     }},
    {7,
     {
         {"Pass 1/4", "zero", "00 00 00 00"},
         {"Pass 2/4", "ones", "FF FF FF FF"},
         {"Pass 3/4", "zero", "00 00 00 00"},
         {"Pass 4/4", "ones", "FF FF FF FF"},
     }},
    {8,
     {
         {"Pass 1/3", "random", "RND"},
         {"Pass 2/3", "random", "RND"},
         {"Pass 3/3", "zero", "00 00 00 00"},
     }},
    {9,
     {
         {"Pass 1/3", "zero", "00 00 00 00"},
         {"Pass 2/3", "ones", "FF FF FF FF"},
         {"Pass 3/3", "random", "RND"},
     }},
    {10,
     {
         {"Pass 1/3", "zero", "00 00 00 00"},
         {"Pass 2/3", "ones", "FF FF FF FF"},
         {"Pass 3/3", "random constant", "CONST"},
     }},
    {11,
     {
         {"Pass 1/7", "zero", "00 00 00 00"},
         {"Pass 2/7", "ones", "FF FF FF FF"},
         {"Pass 3/7", "zero", "00 00 00 00"},
         {"Pass 4/7", "ones", "FF FF FF FF"},
         {"Pass 5/7", "zero", "00 00 00 00"},
         {"Pass 6/7", "ones", "FF FF FF FF"},
         {"Pass 7/7", "random constant", "CONST"},
     }},
    {12,
     {
         {"Pass 1/35", "random", "RND"},           {"Pass 2/35", "random", "RND"},
         {"Pass 3/35", "random", "RND"},           {"Pass 4/35", "random", "RND"},
         {"Pass 5/35", "0x55", "55 55 55 55"},     {"Pass 6/35", "0xAA", "AA AA AA AA"},
         {"Pass 7/35", "pattern", "92 49 24 92"},  {"Pass 8/35", "pattern", "49 24 92 49"},
         {"Pass 9/35", "pattern", "24 92 49 24"},  {"Pass 10/35", "byte 00", "00 00 00 00"},
         {"Pass 11/35", "byte 11", "11 11 11 11"}, {"Pass 12/35", "byte 22", "22 22 22 22"},
         {"Pass 13/35", "byte 33", "33 33 33 33"}, {"Pass 14/35", "byte 44", "44 44 44 44"},
         {"Pass 15/35", "byte 55", "55 55 55 55"}, {"Pass 16/35", "byte 66", "66 66 66 66"},
         {"Pass 17/35", "byte 77", "77 77 77 77"}, {"Pass 18/35", "byte 88", "88 88 88 88"},
         {"Pass 19/35", "byte 99", "99 99 99 99"}, {"Pass 20/35", "byte AA", "AA AA AA AA"},
         {"Pass 21/35", "byte BB", "BB BB BB BB"}, {"Pass 22/35", "byte CC", "CC CC CC CC"},
         {"Pass 23/35", "byte DD", "DD DD DD DD"}, {"Pass 24/35", "byte EE", "EE EE EE EE"},
         {"Pass 25/35", "byte FF", "FF FF FF FF"}, {"Pass 26/35", "pattern", "92 49 24 92"},
         {"Pass 27/35", "pattern", "49 24 92 49"}, {"Pass 28/35", "pattern", "24 92 49 24"},
         {"Pass 29/35", "pattern", "6D B6 DB 6D"}, {"Pass 30/35", "pattern", "B6 DB 6D B6"},
         {"Pass 31/35", "pattern", "DB 6D B6 DB"}, {"Pass 32/35", "random", "RND"},
         {"Pass 33/35", "random", "RND"},          {"Pass 34/35", "random", "RND"},
         {"Pass 35/35", "random", "RND"},
     }},
    {13,
     {
         {"Pass 1/38", "zero", "00 00 00 00"},     {"Pass 2/38", "ones", "FF FF FF FF"},
         {"Pass 3/38", "random", "RND"},           {"Pass 4/38", "random", "RND"},
         {"Pass 5/38", "random", "RND"},           {"Pass 6/38", "random", "RND"},
         {"Pass 7/38", "random", "RND"},           {"Pass 8/38", "0x55", "55 55 55 55"},
         {"Pass 9/38", "0xAA", "AA AA AA AA"},     {"Pass 10/38", "pattern", "92 49 24 92"},
         {"Pass 11/38", "pattern", "49 24 92 49"}, {"Pass 12/38", "pattern", "24 92 49 24"},
         {"Pass 13/38", "byte 00", "00 00 00 00"}, {"Pass 14/38", "byte 11", "11 11 11 11"},
         {"Pass 15/38", "byte 22", "22 22 22 22"}, {"Pass 16/38", "byte 33", "33 33 33 33"},
         {"Pass 17/38", "byte 44", "44 44 44 44"}, {"Pass 18/38", "byte 55", "55 55 55 55"},
         {"Pass 19/38", "byte 66", "66 66 66 66"}, {"Pass 20/38", "byte 77", "77 77 77 77"},
         {"Pass 21/38", "byte 88", "88 88 88 88"}, {"Pass 22/38", "byte 99", "99 99 99 99"},
         {"Pass 23/38", "byte AA", "AA AA AA AA"}, {"Pass 24/38", "byte BB", "BB BB BB BB"},
         {"Pass 25/38", "byte CC", "CC CC CC CC"}, {"Pass 26/38", "byte DD", "DD DD DD DD"},
         {"Pass 27/38", "byte EE", "EE EE EE EE"}, {"Pass 28/38", "byte FF", "FF FF FF FF"},
         {"Pass 29/38", "pattern", "92 49 24 92"}, {"Pass 30/38", "pattern", "49 24 92 49"},
         {"Pass 31/38", "pattern", "24 92 49 24"}, {"Pass 32/38", "pattern", "6D B6 DB 6D"},
         {"Pass 33/38", "pattern", "B6 DB 6D B6"}, {"Pass 34/38", "pattern", "DB 6D B6 DB"},
         {"Pass 35/38", "random", "RND"},          {"Pass 36/38", "random", "RND"},
         {"Pass 37/38", "random", "RND"},          {"Pass 38/38", "random", "RND"},
     }},
};

class MethodPassesTest : public testing::TestWithParam<MethodPasses> {};

// Every pass of a method over 200 bytes (one 128-byte block, then single bytes): its pass line,
// its status text and the first bytes of the file once it is flushed.
TEST_P(MethodPassesTest, WritesItsPassesInOrder) {
    const MethodPasses& expected = GetParam();
    auto methods = CreateWipeMethods();
    CWipeMethod& method = *methods[expected.index];
    MemoryWipeFile file(200);
    RecordingProgress progress;
    // Positional fields: the progress recorder, a null pointer, false for file mode (the drive
    // test below passes true), and the fixed clock.
    const PassContext context{&progress, nullptr, false, [] { return kTestSecond; }};

    const PassResult result = method.Wipe(file, 200, kPassLabel, context);

    ASSERT_TRUE(result.done()) << qPrintable(result.error);
    // Exactly one pass line per pass; an extra or missing pass stops the test before rows are
    // indexed.
    ASSERT_EQ(progress.passLines.size(), static_cast<qsizetype>(expected.rows.size()));
    // MemoryWipeFile records the head at each flush, so this also requires exactly one flush per
    // pass.
    ASSERT_EQ(file.flushedHeads.size(), expected.rows.size());
    for (std::size_t i = 0; i < expected.rows.size(); ++i) {
        const PassRow& row = expected.rows[i];
        SCOPED_TRACE(row.passLine);
        EXPECT_EQ(progress.passLines[i], row.passLine);
        EXPECT_EQ(progress.statusTexts[i], fileText(row.kind));
        EXPECT_EQ(hexHead(file.flushedHeads[i]), expectedHead(row.head));
    }
    // After the last pass the file keeps its 200 bytes and the position rests at its end.
    EXPECT_EQ(file.data.size(), 200u);
    EXPECT_EQ(file.position, 200u);
}

INSTANTIATE_TEST_SUITE_P(AllMethods, MethodPassesTest, testing::ValuesIn(kPasses),
                         [](const auto& p) { return std::to_string(p.param.index); });

TEST(MethodPasses, RandomWriteNumbersTheChosenPasses) {
    // The lowest accepted count and a larger one; the expected lines are built from the count,
    // e.g. 9 gives "Pass 1/9" through "Pass 9/9".
    for (int chosen : {1, 9}) {
        CRandomWrite method;
        method.SetRandomPasses(chosen);
        MemoryWipeFile file(300);
        RecordingProgress progress;
        // Only the progress recorder is set, so the remaining context fields keep their defaults.
        ASSERT_TRUE(method.Wipe(file, 300, kPassLabel, PassContext{&progress}).done());
        QStringList expected;
        for (int pass = 1; pass <= chosen; ++pass)
            expected << QString("Pass %1/%2").arg(pass).arg(chosen);
        EXPECT_EQ(progress.passLines, expected);
        // One flush per chosen pass.
        EXPECT_EQ(file.flushCount, chosen);
    }
}

// A count of random passes below one would overwrite nothing: the wipe fails instead.
TEST(MethodPasses, RandomWriteWithoutPassesFails) {
    CRandomWrite method;
    method.SetRandomPasses(0);
    MemoryWipeFile file(300);
    EXPECT_EQ(method.Wipe(file, 300, kPassLabel, PassContext{}).status, PassStatus::Failed);
    // The failure comes before any write reaches the file.
    EXPECT_TRUE(file.writes.empty());
}

TEST(MethodPasses, DodGutmannKeepsItsPassOffsetAfterItsFirstWipe) {
    auto methods = CreateWipeMethods();
    // The dynamic_cast throws std::bad_cast if entry 13 is not a CGutmannWrite.
    auto& dodGutmann = dynamic_cast<CGutmannWrite&>(*methods[13]);
    EXPECT_EQ(dodGutmann.GetPassOffset(), 0);
    MemoryWipeFile file(10);
    ASSERT_TRUE(dodGutmann.Wipe(file, 10, kPassLabel, PassContext{}).done());
    // An offset of 3 matches the three leading rows of method 13 in kPasses, and the 38 flushes
    // match its full pass count.
    EXPECT_EQ(dodGutmann.GetPassOffset(), 3);
    EXPECT_EQ(file.flushCount, 38);
}

struct DriveText {
    int method;
    const char* firstStatus;
};

void PrintTo(const DriveText& c, std::ostream* os) {
    *os << "method " << c.method;
}

class DriveModeTest : public testing::TestWithParam<DriveText> {};

// In drive mode a status text names the volume's mount point, never the fill file, and blocks
// refresh the time only.
TEST_P(DriveModeTest, ShowsTheVolumeNotTheFile) {
    auto methods = CreateWipeMethods();
    MemoryWipeFile file(1000);
    RecordingProgress progress;
    // true selects drive mode; driveName supplies the mount point that the text must show.
    PassContext context{&progress, nullptr, true, [] { return kTestSecond; }};
    context.driveName = QStringLiteral("/media/anna/CARD");
    // The name passed is a fill-file path beneath the mount point, which the expected text leaves
    // out.
    ASSERT_TRUE(methods[GetParam().method]
                    ->Wipe(file, 1000, "/media/anna/CARD/WipeSpace/Vorquelm 1", context)
                    .done());
    ASSERT_FALSE(progress.statusTexts.isEmpty());
    EXPECT_EQ(progress.statusTexts.front(), QString::fromUtf8(GetParam().firstStatus));
    EXPECT_TRUE(progress.added.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DriveModeTest,
    testing::Values(DriveText{0, "Writing alternate sector zeros on \nDrive /media/anna/CARD"},
                    DriveText{2, "Writing zeros on \nDrive /media/anna/CARD"},
                    DriveText{3, "Writing random values on \nDrive /media/anna/CARD"},
                    DriveText{5, "Writing 0xFF on all bytes on \nDrive /media/anna/CARD"}));

TEST(DriveMode, GivesEveryPassKindItsDriveText) {
    // Kinds that no method in DriveModeTest starts with are checked through passStatusText
    // directly. SingleByte alone puts the drive first and shows the value argument; the other
    // expected texts carry no value.
    const std::pair<PassKind, const char*> kinds[] = {
        {PassKind::RandomConstant, "Writing a random value on \nDrive /media/anna/CARD"},
        {PassKind::NavsoMfm, "Writing 0xbfffffff on all bytes on \nDrive /media/anna/CARD"},
        {PassKind::NavsoRll, "Writing 0x27ffffff on all bytes on \nDrive /media/anna/CARD"},
        {PassKind::Value55, "Writing value 0x55 on \nDrive /media/anna/CARD"},
        {PassKind::ValueAA, "Writing value 0xAA on \nDrive /media/anna/CARD"},
        {PassKind::SingleByte, "Drive /media/anna/CARD\nWriting Value 0xBB"},
        {PassKind::Pattern, "Writing pattern sequence on \nDrive /media/anna/CARD"},
    };
    // The value 0xBB is passed for every kind, but it is expected to appear only in the SingleByte
    // text.
    for (const auto& [kind, text] : kinds)
        EXPECT_EQ(passStatusText(kind, "/media/anna/CARD", true, 0xBB), text);
}

}  // namespace
