/*
 * Checks how TFileSigDataBase::findSignature picks one record for a buffer and what size it
 * reports, and how TFileSig orders records. Each test loads records through the fixture's
 * loadRecords, which also builds the index, then queries buffers made by dataWith. extensionOf
 * turns the answer, or null, into comparable text. The cases cover the longest match, ties between
 * offset groups and between records, and parts that reach the end of the data. They also cover the
 * rules that switch size computing off or report short buffers, and the 32-bit arithmetic of the
 * size field.
 */
#include "SigDbTestSupport.h"

#include <tuple>

namespace {

// Builds a zero-filled buffer of size bytes with each text copied at its offset. at() throws when
// a text runs past size, so a case cannot quietly write a shorter pattern.
std::vector<std::uint8_t> dataWith(std::size_t size,
                                   std::initializer_list<std::pair<std::size_t, std::string>> at) {
    std::vector<std::uint8_t> d(size, 0);
    for (const auto& [offset, text] : at)
        for (std::size_t i = 0; i < text.size(); ++i)
            d.at(offset + i) = static_cast<std::uint8_t>(text[i]);
    return d;
}

QByteArray extensionOf(const TFileSig* sig) {
    return sig == nullptr ? QByteArray("<none>") : sig->extension;
}

}  // namespace

class SigDbMatch : public SigDbFixture {};

TEST_F(SigDbMatch, TheLongestMatchWins) {
    TFileSigDataBase db;
    loadRecords(
        db, {record("SHORT", {part(0, "\xFF\xD8")}), record("LONG", {part(0, "\xFF\xD8\xFF\xE1")}),
             record("SPLIT", {part(0, "\xFF"), part(20, "xyz")})});
    std::int32_t size = 0;
    EXPECT_EQ(extensionOf(db.findSignature(dataWith(64, {{0, "\xFF\xD8\xFF\xE1"}}), size)), "LONG");
    // LONG needs E1 as its fourth byte, so with E0 only SHORT's two bytes match. SPLIT fails
    // because bytes 20 to 22 are zero.
    EXPECT_EQ(extensionOf(db.findSignature(dataWith(64, {{0, "\xFF\xD8\xFF\xE0"}}), size)),
              "SHORT");
    // Three bytes of two parts beat two bytes of one.
    EXPECT_EQ(extensionOf(db.findSignature(dataWith(64, {{0, "\xFF\xD8"}, {20, "xyz"}}), size)),
              "SPLIT");
    // No record's part 0 starts with FE.
    EXPECT_EQ(extensionOf(db.findSignature(dataWith(64, {{0, "\xFE\xD8"}}), size)), "<none>");
}

TEST_F(SigDbMatch, TiesGoToTheLargerOffsetGroupThenTheEarlierSortedRecord) {
    // Both orders of the source give the same answers: the sort decides, not the file order.
    std::vector<sigdb::RecordSpec> records = {
        record("AT0", {part(0, "AB")}),
        record("AT10", {part(10, "CD")}),
        record("P", {part(0, "EF"), part(5, "Q")}),
        record("R", {part(0, "EF"), part(6, "R")}),
    };
    // The second round runs on the reversed list.
    for (int order = 0; order < 2; ++order) {
        TFileSigDataBase db;
        loadRecords(db, records);
        std::int32_t size = 0;
        // AT0 and AT10 both match two bytes, and AT10's group lies at the larger offset.
        EXPECT_EQ(extensionOf(db.findSignature(dataWith(64, {{0, "AB"}, {10, "CD"}}), size)),
                  "AT10");
        // At position 5, R has no byte (-1) and P has 'Q': R sorts first and wins the tie.
        EXPECT_EQ(extensionOf(db.findSignature(dataWith(64, {{0, "EF"}, {5, "QR"}}), size)), "R");
        std::reverse(records.begin(), records.end());
    }
}

TEST_F(SigDbMatch, RunsOfOneByteValueAndPartsNearTheEndOfTheData) {
    TFileSigDataBase db;
    // B1, B2 and B3 share their first byte, so the match has to go past it to tell them apart.
    loadRecords(db, {record("A1", {part(0, "A1")}), record("B1", {part(0, "B1")}),
                     record("B2", {part(0, "B2")}), record("B3", {part(0, "B3")}),
                     record("C1", {part(0, "C1")}), record("TAIL", {part(0, "T"), part(100, "EF")}),
                     record("HOLE", {sigdb::PartSpec{}, part(0, "H")})});
    std::int32_t size = 0;
    // The 1-byte buffer holds a single B, which is shorter than every pattern, and the empty
    // buffer must also give null.
    const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
        {dataWith(8, {{0, "B2"}}), "B2"},
        {dataWith(8, {{0, "B3"}}), "B3"},
        {dataWith(8, {{0, "B4"}}), "<none>"},
        {dataWith(8, {{0, "C1"}}), "C1"},
        {dataWith(102, {{0, "T"}, {100, "EF"}}), "TAIL"},   // the part ends at the last byte
        {dataWith(101, {{0, "T"}, {100, "E"}}), "<none>"},  // one byte short
        {dataWith(8, {{0, "H"}}), "<none>"},                // part 0 undefined: never a match
        {dataWith(1, {{0, "B"}}), "<none>"},
        {{}, "<none>"},
    };
    for (const auto& [data, expected] : cases)
        EXPECT_EQ(extensionOf(db.findSignature(data, size)), expected) << expected;
}

// Rules of a program that never computes sizes and is told of parts beyond the data.
TEST_F(SigDbMatch, RulesCanLeaveSizesOutAndTellOfPartsBeyondTheData) {
    std::vector<std::tuple<int, int, std::size_t>> told;
    SignatureDatabaseRules rules;
    rules.computeSizes = false;
    // Receives the part's length, its offset and the bytes available whenever a part reaches past
    // the data.
    rules.onBufferTooSmall = [&](int length, int offset, std::size_t available) {
        told.emplace_back(length, offset, available);
    };
    TFileSigDataBase db(rules);
    sigdb::RecordSpec sized = record("SIZ", {part(0, "SZ")});
    sized.sizeWidth = 1;
    sized.sizeOffset = 2;
    sized.sizeMultiplier = 1;
    loadRecords(db, {sized, record("TAIL", {part(0, "T"), part(100, "EF")})});
    // With computeSizes false, size becomes 0 even though SIZ's one-byte field at 2 holds 7.
    std::int32_t size = 99;
    EXPECT_EQ(extensionOf(db.findSignature(dataWith(8, {{0, "SZ"}, {2, "\x07"}}), size)), "SIZ");
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(extensionOf(db.findSignature(dataWith(101, {{0, "T"}, {100, "E"}}), size)), "<none>");
    // TAIL's part 0 matches, but its 2-byte part at 100 needs 102 bytes and only 101 are there,
    // which gives one report.
    EXPECT_EQ(told, (std::vector<std::tuple<int, int, std::size_t>>{{2, 100, 101}}));
}

TEST_F(SigDbMatch, SizeRules) {
    // The size field is read little-endian with a width of 1, 2 or 4 bytes at offset. It is then
    // multiplied and has the addend added in 32-bit arithmetic.
    struct Case {
        const char* what;
        std::int32_t width, offset, multiplier, addend;
        std::vector<std::uint8_t> field;  // written at 16
        std::size_t available;
        std::int32_t expected;
    };
    // 0x1234 = 4660, and 4660 × 512 = 2385920. 0x00100000 + 8 = 1048584. 0x80000000 × 2 wraps to
    // 0, plus 5 gives 5. Width 3 reads 0, so 0 × 9 + 77 = 77, while widths 0 and -1 give 0 and
    // ignore the addend.
    const Case cases[] = {
        {"16-bit field times 512", 2, 16, 512, 0, {0x34, 0x12}, 64, 2385920},
        {"8-bit field", 1, 16, 1, 0, {0xFF}, 64, 255},
        {"32-bit field plus 8", 4, 16, 1, 8, {0x00, 0x00, 0x10, 0x00}, 64, 1048584},
        {"32-bit field read as negative", 4, 16, 1, 0, {0xFF, 0xFF, 0xFF, 0xFF}, 64, -1},
        {"product wraps in 32 bits", 4, 16, 2, 5, {0x00, 0x00, 0x00, 0x80}, 64, 5},
        {"negative multiplier", 2, 16, -1, 0, {0x10, 0x00}, 64, -16},
        {"addition wraps", 4, 16, 1, 0x7FFFFFFF, {0x01, 0, 0, 0}, 64, INT32_MIN},
        {"unknown width reads 0", 3, 16, 9, 77, {0x10}, 64, 77},
        {"no size field", 0, 16, 9, 77, {0x10}, 64, 0},
        {"negative width", -1, 16, 9, 77, {0x10}, 64, 0},
        {"field past the available bytes", 4, 16, 1, 0, {1, 2, 3, 4}, 19, 0},
        {"field ends at the last byte", 4, 16, 1, 0, {1, 0, 0, 0}, 20, 1},
        {"negative field offset", 2, -2, 1, 0, {}, 64, 0},
    };
    for (const Case& c : cases) {
        sigdb::RecordSpec r = record("S", {part(0, "SZ")});
        r.sizeWidth = c.width;
        r.sizeOffset = c.offset;
        r.sizeMultiplier = c.multiplier;
        r.sizeAddend = c.addend;
        TFileSigDataBase db;
        loadRecords(db, {r});
        std::vector<std::uint8_t> data = dataWith(64, {{0, "SZ"}});
        // The field is copied before the resize, so available can cut it. At 19 the 4-byte field
        // at 16 is one byte short and size is 0; at 20 it fits.
        std::copy(c.field.begin(), c.field.end(), data.begin() + 16);
        data.resize(c.available);
        // Starting from 12345 shows that every case writes size.
        std::int32_t size = 12345;
        ASSERT_NE(db.findSignature(data, size), nullptr) << c.what;
        EXPECT_EQ(size, c.expected) << c.what;
    }
}

TEST_F(SigDbMatch, EmptyDatabaseAndFarOffsets) {
    TFileSigDataBase empty;
    empty.buildIndex();
    std::int32_t size = 5;
    const std::vector<std::uint8_t> data(512, 0);
    EXPECT_EQ(empty.findSignature(data, size), nullptr);
    // Even an empty database writes 0 into size.
    EXPECT_EQ(size, 0);

    // Records whose patterns lie two gigabytes out never match a sector's worth of data. (The
    // time they take to load and index is a figure of bench/sigbench.)
    TFileSigDataBase db;
    loadRecords(
        db, {record("F1", {part(0x7FFFFF00, "AAAA")}), record("F2", {part(0x7FFFFF00, "AAAB")}),
             record("F3", {part(0, "A"), part(0x7FFFFF00, "AAAA")}), record("N", {part(0, "A")})});
    // All four far records are indexed, because 0x7FFFFF00 + 4 stays within 32 bits, unlike FAR in
    // the load tests.
    EXPECT_EQ(db.indexedRecords().size(), 4u);
    // Only N's part at 0 fits in 512 bytes; F3 would need its far part as well.
    EXPECT_EQ(extensionOf(db.findSignature(std::vector<std::uint8_t>(512, 'A'), size)), "N");
}

TEST(TFileSigOrder, PositionsFromZeroThenTheFurtherEnd) {
    // compare returns -1 when a sorts before b, and each case is also checked reversed for
    // antisymmetry.
    const auto sig = [](std::vector<sigdb::PartSpec> parts) {
        return sigdb::toFileSig(record("X", std::move(parts)));
    };
    struct Case {
        std::unique_ptr<TFileSig> a, b;
        int expected;
    };
    // A record without parts has minimum offset 2147483647, larger than any other, so it sorts
    // first. At a common position the smaller byte sorts first, as R's -1 did before Q.
    Case cases[] = {
        {sig({part(4, "A")}), sig({part(0, "A")}), -1},  // larger minimum offset first
        {sig({part(0, "A")}), sig({part(0, "B")}), -1},
        {sig({part(0, "A")}), sig({part(0, "AB")}), -1},  // equal start: shorter end first
        {sig({part(0, "AB")}), sig({part(0, "A"), part(1, "B")}), 0},
        {sig({}), sig({part(0, "A")}), -1},
        {sig({part(0, "A"), part(0, "B")}), sig({part(0, "A")}), 0},  // the first part covers
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(TFileSig::compare(*cases[i].a, *cases[i].b), cases[i].expected) << i;
        EXPECT_EQ(TFileSig::compare(*cases[i].b, *cases[i].a), -cases[i].expected) << i;
    }
    // With AB at 4 and Z at 1, the lowest covered position is 1 and the highest is 5, from 2 + 1
    // pattern bytes. Positions 2 and -1 lie in no part and give -1.
    const auto s = sig({part(4, "AB"), part(1, "Z")});
    EXPECT_EQ(s->getMinOfs(), 1);
    EXPECT_EQ(s->getMaxOfs(), 5);
    EXPECT_EQ(s->getSigPartsLen(), 3);
    EXPECT_EQ(s->getOfsValue(5), 'B');
    EXPECT_EQ(s->getOfsValue(2), -1);
    EXPECT_EQ(s->getOfsValue(-1), -1);
    const auto none = sig({});
    EXPECT_EQ(none->getMinOfs(), 2147483647);
    EXPECT_EQ(none->getMaxOfs(), 0);
}
