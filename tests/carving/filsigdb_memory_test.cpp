// What a database costs in memory and what a hostile file can make the loader hold: a
// generated database in which every record forms a group of its own (its first pattern byte at
// an offset of its own) must cost a bounded number of bytes per group, measured by counting the
// allocator's bytes in use; a record whose fields reach far into a long body is refused.

#include "SigDbTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define TEMBRIX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEMBRIX_ASAN 1
#endif
#endif

#if defined(TEMBRIX_ASAN)
// The address sanitizer's runtime counts what it hands out.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the process holds from the allocator (operator new and malloc alike).
std::size_t allocatedBytes() {
#if defined(TEMBRIX_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace

TEST_F(SigDbFixture, EveryGroupCostsABoundedNumberOfBytes) {
    // A group costs its record (five empty texts, a one-byte pattern), its place in the sorted
    // list and its entry in the byte table: a few hundred bytes, not kilobytes.
    constexpr std::size_t kMaxBytesPerGroup = 640;
    for (const std::int32_t groups : {2'000, 20'000}) {
        SCOPED_TRACE(groups);
        std::vector<sigdb::RecordSpec> records;
        records.reserve(static_cast<std::size_t>(groups));
        for (std::int32_t i = 0; i < groups; ++i)
            records.push_back(record("BIN", {sigdb::PartSpec{{static_cast<std::uint8_t>(i)}, i}}));
        const QString file = writeFile(sigdb::encodeDatabase(records));
        records.clear();
        records.shrink_to_fit();

        const std::size_t before = allocatedBytes();
        {
            TFileSigDataBase db;
            ASSERT_TRUE(db.load(file));
            db.buildIndex();
            ASSERT_EQ(db.indexGroups().size(), static_cast<std::size_t>(groups));
            const std::size_t held = allocatedBytes() - before;
            const double perGroup = static_cast<double>(held) / groups;
            RecordProperty("bytes_per_group_" + std::to_string(groups), std::to_string(perGroup));
            EXPECT_LE(perGroup, kMaxBytesPerGroup) << held << " bytes for " << groups << " groups";
            std::int32_t size = 0;
            const std::uint8_t last = static_cast<std::uint8_t>(groups - 1);
            std::vector<std::uint8_t> data(static_cast<std::size_t>(groups), 0xEE);
            data.back() = last;
            const TFileSig* hit = db.findSignature(data, size);
            ASSERT_NE(hit, nullptr);
            EXPECT_EQ(hit->parts[0].offset, groups - 1);
        }
        EXPECT_TRUE(prompts_.empty());
    }
}

TEST_F(SigDbFixture, FieldsFarIntoALongBodyAreRefusedAndEarlierRecordsStay) {
    // The description claims 100,000 bytes and the body holds them: no record needs so much,
    // the loader reads no further than the start of a body.
    sigdb::RecordSpec longText = record("TXT", {part(0, "LONG")});
    longText.description.assign(100'000, 'x');
    std::vector<std::uint8_t> file = sigdb::encodeDatabase({record("ONE", {part(0, "ONE")})});
    sigdb::appendRecord(file, sigdb::encodeBody(longText));
    // A surplus of a megabyte behind a record's fields is skipped, as any surplus.
    sigdb::RecordSpec padded = record("PAD", {part(0, "PAD")});
    std::vector<std::uint8_t> paddedBody = sigdb::encodeBody(padded);
    paddedBody.resize(paddedBody.size() + (1u << 20), 0);
    std::vector<std::uint8_t> second = sigdb::encodeDatabase({});
    sigdb::appendRecord(second, paddedBody);

    TFileSigDataBase db;
    EXPECT_FALSE(db.load(writeFile(file)));
    ASSERT_EQ(promptTexts().size(), 1u);
    EXPECT_TRUE(promptTexts()[0].startsWith("Signature database "))
        << promptTexts()[0].toStdString();
    EXPECT_TRUE(promptTexts()[0].endsWith(" has bad format!"));
    ASSERT_EQ(db.count(), 1);
    EXPECT_EQ(db.list()[0]->extension, "ONE");

    EXPECT_TRUE(db.load(writeFile(second, "padded.dat")));
    ASSERT_EQ(db.count(), 2);
    EXPECT_EQ(db.list()[1]->extension, "PAD");
}
