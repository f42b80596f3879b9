/*
 * Tests the sector-reading layer against a fake device namespace that records every device read as
 * a byte offset and length. Each test registers drive letters filled with a per-sector byte
 * pattern and may mark sectors unreadable. It then calls readSectors or readSectorsDirect and
 * compares two things: the bytes returned, and the logged (first sector, count) runs that the
 * read-ahead cache, the single-sector fallback and the read-error question should produce. The
 * question handler, the tick source and the namespace are swapped in through scoped objects.
 * DeviceReadsInitialize runs before and after each fixture test. A last group drives measureSpeed
 * through a scripted clock and checks the read-ahead, slow flag and cache setting it leaves on the
 * device.
 */
#include "recovery/engine/DeviceReads.h"

#include "platform/base/Clock.h"
#include "platform/testing/FakeDeviceNamespace.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/RetryQuestion.h"

#include <QTemporaryFile>
#include <algorithm>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace platform;

namespace {

// Every fake card uses 512-byte sectors; takeCalls divides the recorded byte offsets and lengths
// by this value to get sector runs.
constexpr std::uint32_t kReadSector = 512;

using Calls = std::vector<std::pair<std::uint64_t, std::uint32_t>>;  // (first sector, count)

// Drive letters on the fake namespace, each filled with a pattern that differs per sector, and
// the device reads they receive as sector runs.
class DeviceReadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        LdiskioInitialize();
        // Reinitialises the read layer, so slots claimed or answers given in an earlier test do
        // not carry into this one; ReadsWithoutCacheOrReadAheadGoDirectInTheCallersRuns relies on
        // every slot starting empty.
        DeviceReadsInitialize();
    }
    void TearDown() override {
        LdiskioFinalize();
        // Run again on teardown, so whatever test follows, with this fixture or without it, meets
        // a freshly initialised module.
        DeviceReadsInitialize();
    }

    std::unique_ptr<TDevice> addCard(char letter, std::uint64_t sectors) {
        FakeDrive drive;
        drive.data.resize(sectors * kReadSector);
        // Byte i gets (sector index × 31 + i mod 251 + 1) truncated to 8 bits. Byte 0 of sector 0
        // is 1, while byte 0 of sector 1 (i = 512) is 31 + 10 + 1 = 42, so data taken from a
        // neighbouring sector does not match.
        for (std::size_t i = 0; i < drive.data.size(); ++i)
            drive.data[i] = static_cast<std::uint8_t>((i / kReadSector) * 31 + i % 251 + 1);
        // The cylinder count equals the sector count, with one head and one sector per track, so
        // the geometry describes exactly `sectors` sectors on a removable medium.
        drive.geometry =
            DiskGeometry{static_cast<std::int64_t>(sectors), kMediaRemovable, 1, 1, kReadSector};
        // Registered under the letter's device path, \\.\E: for 'E'; markBad, markGood and
        // expected look the drive up by the same path.
        ns.add(std::string("\\\\.\\") + letter + ":", std::move(drive));
        auto device = std::make_unique<TDevice>();
        device->accessKind = TAccessKind::DriveLetter;
        // Letters are numbered from A = 1, so 'E' becomes 5, the same number the device list gives
        // drive E:.
        device->driveNumber = letter - 'A' + 1;
        device->totalSec = sectors;
        device->bytesPerSector = kReadSector;
        // The name reappears in the read-error question, as "device: Card E".
        device->name = QString("Card %1").arg(letter);
        return device;
    }

    void markBad(char letter, std::uint64_t sector) {
        // The fake keeps bad spots as byte offsets, so the sector number is scaled by the sector
        // size; reads that cover that offset then fail.
        ns.find(std::string("\\\\.\\") + letter + ":")->badOffsets.insert(sector * kReadSector);
    }
    void markGood(char letter, std::uint64_t sector) {
        // Removing the offset makes the sector readable again; handlers use this to heal a sector
        // in the middle of a read.
        ns.find(std::string("\\\\.\\") + letter + ":")->badOffsets.erase(sector * kReadSector);
    }

    std::span<const std::uint8_t> expected(char letter, std::uint64_t first, std::uint32_t count) {
        const auto& data = ns.find(std::string("\\\\.\\") + letter + ":")->data;
        // The span points into the fake drive's own data, so it stays valid only while ns holds
        // that drive.
        return std::span(data).subspan(first * kReadSector, std::size_t{count} * kReadSector);
    }

    Calls takeCalls() {
        Calls calls;
        // Each logged read becomes (offset / 512, length / 512); the reads under test are whole
        // sectors, so nothing is lost in the division.
        for (const FakeRead& r : ns.reads)
            calls.emplace_back(r.offset / kReadSector, static_cast<std::uint32_t>(r.length / kReadSector));
        // Clearing the log lets a later takeCalls see only the reads made since this one.
        ns.reads.clear();
        return calls;
    }

    FakeDeviceNamespace ns;
    // ns is declared before scope, so it is built before scope receives it and is destroyed after
    // scope.
    ScopedDeviceNamespace scope{ns};
};

std::vector<std::uint8_t> buffer(std::uint32_t sectors, std::uint8_t fill = 0xAA) {
    // The 0xAA default makes bytes a read never wrote, and skipped sectors left unzeroed, differ
    // from both zeros and real data.
    return std::vector<std::uint8_t>(std::size_t{sectors} * kReadSector, fill);
}

bool allZero(std::span<const std::uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// ---- the read-ahead cache ----------------------------------------------------------------

struct CacheCase {
    const char* name;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> requests;
    // The exact device reads, in order, that the whole request list must cause.
    Calls deviceReads;
};

// Lets gtest print the case by its name in failure messages and test names.
void PrintTo(const CacheCase& c, std::ostream* os) {
    *os << c.name;
}

class CacheSequence : public DeviceReadsTest, public ::testing::WithParamInterface<CacheCase> {};

TEST_P(CacheSequence, ServesRequestsWithTheseDeviceReads) {
    auto card = addCard('E', 1000);
    card->cacheAllowed = true;
    // With a read-ahead of 16, a miss fills a slot with up to 16 sectors starting at the first
    // sector no slot holds. In larger_than_the_read_ahead, sectors 5..44 take fills at 5, 21 and
    // 37; in fill_stops_at_the_device_end, the fill at 990 is cut to the last 10 sectors.
    card->readAhead = 16;
    for (const auto& [first, count] : GetParam().requests) {
        auto dest = buffer(count);
        // Every request must succeed and return the card's own bytes before the log is compared,
        // so a case fails both on wrong data and on an extra or missing fill.
        ASSERT_TRUE(readSectors(*card, first, count, dest, true)) << first << "+" << count;
        ASSERT_TRUE(std::ranges::equal(dest, expected('E', first, count))) << first;
    }
    // In eviction_by_age the fill for 400 drops region 0 and the later fill for 0 drops region
    // 100, while 300 is still served without a device read.
    EXPECT_EQ(takeCalls(), GetParam().deviceReads);
}

// Slots A..E lie far apart: five regions need five fills, and the oldest goes first.
INSTANTIATE_TEST_SUITE_P(
    ReadAhead, CacheSequence,
    ::testing::Values(
        CacheCase{"hits_after_one_fill", {{0, 4}, {4, 4}, {12, 4}, {3, 1}}, {{0, 16}}},
        CacheCase{"starts_inside_a_slot_ends_past_it", {{0, 16}, {10, 10}}, {{0, 16}, {16, 16}}},
        CacheCase{"larger_than_the_read_ahead", {{5, 40}}, {{5, 16}, {21, 16}, {37, 16}}},
        CacheCase{"fill_stops_at_the_device_end", {{990, 5}, {999, 1}}, {{990, 10}}},
        CacheCase{"eviction_by_age",
                  {{0, 1}, {100, 1}, {200, 1}, {300, 1}, {400, 1}, {300, 1}, {0, 1}, {100, 1}},
                  {{0, 16}, {100, 16}, {200, 16}, {300, 16}, {400, 16}, {0, 16}, {100, 16}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ReadAheadRefill, LowestAgeFirstAndSlotZeroWhenAllAreFull) {
    // Each row gives slot ages and the slot expected back: the lowest age wins and the earliest
    // slot wins ties, so {15, 9, 3, 3} gives 2 and {2, 1, 1, 15} gives 1; all 15s give slot 0.
    const struct {
        std::array<std::uint8_t, 4> ages;
        int slot;
    } cases[] = {
        {{0, 0, 0, 0}, 0},     {{15, 0, 0, 0}, 1},    {{15, 9, 3, 3}, 2},
        {{15, 14, 15, 15}, 1}, {{15, 15, 15, 15}, 0}, {{2, 1, 1, 15}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseRefillSlot(c.ages), c.slot);
}

TEST_F(DeviceReadsTest, ReadsWithoutCacheOrReadAheadGoDirectInTheCallersRuns) {
    auto card = addCard('E', 1000);
    auto dest = buffer(100);
    card->readAhead = 16;  // cache not allowed
    // The cache is not allowed, so the 100 sectors go to the device in one run rather than in
    // 16-sector fills.
    ASSERT_TRUE(readSectors(*card, 0, 100, dest, true));
    card->cacheAllowed = true;
    card->readAhead = 0;  // allowed, but no read-ahead measured
    ASSERT_TRUE(readSectors(*card, 200, 100, dest, true));
    EXPECT_EQ(takeCalls(), (Calls{{0, 100}, {200, 100}}));
    // Neither of the two direct paths may claim a read-ahead slot.
    for (int i = 0; i < kReadAheadSlotCount; ++i)
        EXPECT_EQ(readAheadSlotState(i).owner, nullptr);
}

TEST_F(DeviceReadsTest, DestroyedDeviceLeavesNoSlotBehind) {
    auto keep = addCard('E', 1000);
    auto gone = addCard('F', 1000);
    for (TDevice* d : {keep.get(), gone.get()}) {
        d->cacheAllowed = true;
        d->readAhead = 16;
    }
    auto dest = buffer(1);
    ASSERT_TRUE(readSectors(*gone, 0, 1, dest, true));
    ASSERT_TRUE(readSectors(*keep, 0, 1, dest, true));
    // After this read, gone owns two slots (regions 0 and 500) and keep owns one.
    ASSERT_TRUE(readSectors(*gone, 500, 1, dest, true));
    // Only the address is kept, to compare with slot owners once the device is freed; it is never
    // dereferenced.
    const TDevice* goneAddress = gone.get();
    gone.reset();
    int kept = 0;
    for (int i = 0; i < kReadAheadSlotCount; ++i) {
        const ReadAheadSlotState s = readAheadSlotState(i);
        EXPECT_NE(s.owner, goneAddress);
        if (s.owner == nullptr) {
            // A released slot must also have its age cleared and not keep the freed device's age.
            EXPECT_EQ(s.age, 0);
        }
        kept += s.owner == keep.get();
    }
    // Destroying gone must leave keep's single slot in place.
    EXPECT_EQ(kept, 1);
}

// ---- bad sectors met by a fill ----------------------------------------------------------

struct BadFillCase {
    const char* name;
    std::vector<std::uint64_t> bad;
    bool showErrors;
    TRetryChoice answer;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> requests;
    bool result;                     // of the last request; the others succeed
    std::vector<std::string> asked;  // "LBA/blocks" of each question
    Calls deviceReads;
};

void PrintTo(const BadFillCase& c, std::ostream* os) {
    *os << c.name;
}

class BadFill : public DeviceReadsTest, public ::testing::WithParamInterface<BadFillCase> {};

// A fill reads ahead of the request; a bad sector there is nobody's concern yet. The fill is
// shortened to what it read before it, and only sectors a caller asks for raise the question.
TEST_P(BadFill, OnlyTheCallersSectorsCanFailOrAsk) {
    const BadFillCase& c = GetParam();
    auto card = addCard('E', 1000);
    card->cacheAllowed = true;
    card->readAhead = 16;
    for (std::uint64_t s : c.bad)
        markBad('E', s);
    std::vector<std::string> asked;
    // Cuts the numbers out of the question text: from "LBA: 9, blocks: 1)" it records "9/1". The 5
    // and the 10 are the lengths of "LBA: " and ", blocks: ".
    ScopedRetryQuestionHandler handler([&](const std::string& text, const std::string&) {
        const auto at = text.find("LBA: ");
        const auto comma = text.find(", blocks: ");
        const auto end = text.find(')', comma);
        asked.push_back(text.substr(at + 5, comma - at - 5) + "/" +
                        text.substr(comma + 10, end - comma - 10));
        return c.answer;
    });
    for (std::size_t i = 0; i < c.requests.size(); ++i) {
        const auto [first, count] = c.requests[i];
        SCOPED_TRACE(first);
        auto dest = buffer(count);
        const bool last = i + 1 == c.requests.size();
        // Every request before the last must succeed; only the last one's result varies by case.
        ASSERT_EQ(readSectors(*card, first, count, dest, c.showErrors), last ? c.result : true);
        // Data is checked only for requests that succeeded; a bad sector inside such a request got
        // through only by Ignore, so it must read as zeros, not as the 0xAA fill.
        if (!last || c.result) {
            for (std::uint32_t k = 0; k < count; ++k) {
                const auto got = std::span(dest).subspan(std::size_t{k} * kReadSector, kReadSector);
                if (std::ranges::count(c.bad, first + k) != 0)
                    EXPECT_TRUE(allZero(got)) << first + k;  // skipped by Ignore
                else
                    EXPECT_TRUE(std::ranges::equal(got, expected('E', first + k, 1))) << first + k;
            }
        }
    }
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(takeCalls(), c.deviceReads);
    // When the last read fails, no slot remains owned. That includes the one-sector part the fill
    // read before bad sector 1 in abort_on_the_callers_sector.
    if (!c.result) {
        for (int i = 0; i < kReadAheadSlotCount; ++i)
            EXPECT_EQ(readAheadSlotState(i).owner, nullptr) << "a failed fill claims nothing";
    }
}

// The single-sector reads of a failing fill, from..to inclusive.
Calls singles(std::uint64_t from, std::uint64_t to) {
    Calls calls;
    for (std::uint64_t s = from; s <= to; ++s)
        calls.emplace_back(s, 1);
    return calls;
}

Calls operator+(Calls a, const Calls& b) {
    // The left operand is taken by value, appended to and returned, so expected logs can be
    // written as sums such as Calls{{0, 16}} + singles(0, 9).
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using C = TRetryChoice;
// Each fill that fails is retried sector by sector up to the first bad one and keeps only the
// sectors before it; singles(0, 9) is that retry for bad sector 9. In
// the_callers_own_sector_is_asked_about_alone, sector 8 comes from the shortened slot. The fill at
// 9 fails on its first single read, and a further single read of 9 raises the question "9/1".
INSTANTIATE_TEST_SUITE_P(
    ReadAhead, BadFill,
    ::testing::Values(
        // Nearby files read from the shortened slot: no question, no further device read.
        BadFillCase{"past_the_request_nobody_is_asked",
                    {9},
                    true,
                    C::Abort,
                    {{0, 2}, {3, 2}, {6, 3}},
                    true,
                    {},
                    Calls{{0, 16}} + singles(0, 9)},
        BadFillCase{"past_the_request_without_questions",
                    {9},
                    false,
                    C::Abort,
                    {{0, 2}},
                    true,
                    {},
                    Calls{{0, 16}} + singles(0, 9)},
        // The request runs into the bad sector: the slot serves 8, the question is about 9.
        BadFillCase{"the_callers_own_sector_is_asked_about_alone",
                    {9},
                    true,
                    C::Ignore,
                    {{0, 2}, {8, 2}},
                    true,
                    {"9/1"},
                    Calls{{0, 16}} + singles(0, 9) + Calls{{9, 16}, {9, 1}, {9, 1}}},
        BadFillCase{"abort_on_the_callers_sector",
                    {1},
                    true,
                    C::Abort,
                    {{0, 2}},
                    false,
                    {"1/1"},
                    Calls{{0, 16}, {0, 1}, {1, 1}, {1, 1}}},
        BadFillCase{"the_callers_sector_without_questions",
                    {1},
                    false,
                    C::Ignore,
                    {{0, 2}},
                    false,
                    {},
                    Calls{{0, 16}, {0, 1}, {1, 1}, {1, 1}}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// ---- bounds ------------------------------------------------------------------------------

TEST_F(DeviceReadsTest, RequestsOutsideTheDeviceOrTheBufferFailWithoutReading) {
    auto card = addCard('E', 100);
    for (bool cached : {false, true}) {
        card->cacheAllowed = cached;
        // The same bounds are checked with and without the read-ahead cache.
        card->readAhead = cached ? 16 : 0;
        auto dest = buffer(10);
        EXPECT_FALSE(readSectors(*card, 100, 1, dest, true));  // first sector past the end
        EXPECT_FALSE(readSectors(*card, 95, 10, dest, true));  // ends past the end
        EXPECT_FALSE(readSectors(*card, 0, 11, dest, true));   // buffer too short
        EXPECT_FALSE(readSectorsDirect(*card, 95, 10, dest, true));
        EXPECT_TRUE(readSectors(*card, 90, 10, dest, true));  // the last ten sectors
        EXPECT_TRUE(readSectors(*card, 5, 0, dest, true));
    }
    // Every read that reached the device lies within the 100 sectors. The cached read of 90..99
    // passes because its fill is cut to ten sectors.
    for (const auto& [first, count] : takeCalls())
        EXPECT_LE(first + count, 100u);
}

TEST(ImageFileReads, SixtyFourBitSectorsAndTheFileEnd) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    const std::uint64_t far = (std::uint64_t{1} << 32) + 5;  // beyond any 32-bit sector number
    // The file holds sectors 0 to far + 2.
    const std::uint64_t total = far + 3;
    // The resize asks for a sparse file of 2 TiB plus 4 KiB; where the file system refuses, the
    // test is skipped rather than failed.
    if (!file.resize(static_cast<qint64>(total * kReadSector)))
        GTEST_SKIP() << "file system holds no sparse file of " << total * kReadSector << " bytes";
    // The marker sits at sector far. A sector number cut to 32 bits would land on sector 5, a zero
    // hole, so the marker shows that the full 64-bit offset was used.
    std::vector<std::uint8_t> marker(kReadSector, 0x5A);
    ASSERT_TRUE(file.seek(static_cast<qint64>(far * kReadSector)));
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(marker.data()), kReadSector), kReadSector);
    ASSERT_TRUE(file.flush());

    // This is a plain TEST without the fixture, so the module is initialised here.
    DeviceReadsInitialize();
    TDevice image;
    image.accessKind = TAccessKind::ImageFile;
    image.bytesPerSector = kReadSector;
    image.totalSec = total + 1;  // one sector more than the file holds
    // For an image file, driveNumber holds the POSIX file descriptor, opened read-only.
    image.driveNumber = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
    ASSERT_GE(image.driveNumber, 0);

    auto dest = buffer(2);
    // Sectors far and far + 1 both lie inside the file: first the marker, then zeros from the
    // sparse region after it.
    ASSERT_TRUE(readSectorsDirect(image, far, 2, dest, false));
    EXPECT_TRUE(std::ranges::equal(std::span(dest).first(kReadSector), marker));
    EXPECT_TRUE(allZero(std::span(dest).subspan(kReadSector)));
    // The last sector the device claims is missing from the file: a short read is a failure.
    EXPECT_FALSE(readSectorsDirect(image, total, 1, dest, false));
    // total + 1 equals the device's claimed totalSec, so it fails on the bounds check alone.
    EXPECT_FALSE(readSectorsDirect(image, total + 1, 1, dest, false));
}

// ---- the read-error question -------------------------------------------------------------

struct Question {
    std::string text;
    std::string caption;
};

TEST_F(DeviceReadsTest, BadSectorInARunFallsBackToSingleSectorsAndIgnoreReadsZeros) {
    auto card = addCard('E', 1000);
    markBad('E', 40);
    std::vector<Question> asked;
    ScopedRetryQuestionHandler handler([&](const std::string& t, const std::string& c) {
        asked.push_back({t, c});
        return TRetryChoice::Ignore;
    });
    auto dest = buffer(100);  // 0xAA everywhere: a skipped sector must not keep it
    ASSERT_TRUE(readSectorsDirect(*card, 0, 100, dest, true));

    // The 100-sector run fails, and then each sector is read once alone; sector 40 is not read
    // again because Ignore was answered.
    Calls calls{{0, 100}};
    for (std::uint64_t s = 0; s < 100; ++s)
        calls.emplace_back(s, 1);
    EXPECT_EQ(takeCalls(), calls);
    EXPECT_TRUE(std::ranges::equal(std::span(dest).first(40 * kReadSector), expected('E', 0, 40)));
    // Ignore yields zeros in place of the 0xAA fill, and the sectors after 40 are still read.
    EXPECT_TRUE(allZero(std::span(dest).subspan(40 * kReadSector, kReadSector)));
    EXPECT_TRUE(std::ranges::equal(std::span(dest).subspan(41 * kReadSector), expected('E', 41, 59)));

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Read error");
    // The question names the device and the first bad sector. blocks counts the sectors from 40 to
    // the end of the 100-sector run: 100 - 40 = 60.
    EXPECT_EQ(asked[0].text,
              "Cannot read media (device: Card E LBA: 40, blocks: 60)\n\nThis can indicate a "
              "severe problem with the media or damaged card. Press retry, if the error occurs "
              "repeatedly check the following:\n\nThe media is seated properly.\nThe drivers are "
              "installed properly and are the latest versions.\nThe cables are securely in "
              "place.\n\nAbort, Retry or Ignore?");
    // A plain Ignore covers only this sector and sets no standing answer.
    EXPECT_FALSE(ignoreAllErrors());
    EXPECT_FALSE(retryAllErrors());
}

struct RetryCase {
    const char* name;
    bool showErrors;
    std::vector<TRetryChoice> answers;  // given in turn; the last one repeats
    bool healAfterFirstQuestion;        // the sector becomes readable once asked
    bool result;
    std::size_t questions;
    int readsOfBadSector;  // single-sector reads of sector 40 in this call
    bool zeros;            // sector 40 reads as zeros
    bool ignoreAll;
    bool retryAll;
};

void PrintTo(const RetryCase& c, std::ostream* os) {
    *os << c.name;
}

class RetryPolicy : public DeviceReadsTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryPolicy, AnswersDecideTheBadSector) {
    const RetryCase& c = GetParam();
    auto card = addCard('E', 1000);
    markBad('E', 40);
    std::size_t questions = 0;
    ScopedRetryQuestionHandler handler([&](const std::string&, const std::string&) {
        // Answers are handed out in turn and the last one repeats: with {Retry, Retry, Ignore},
        // the third question and any later one get Ignore.
        const TRetryChoice answer = c.answers[std::min(questions, c.answers.size() - 1)];
        // Healing inside the handler makes the first read after the first answer succeed.
        if (++questions == 1 && c.healAfterFirstQuestion)
            markGood('E', 40);
        return answer;
    });
    auto dest = buffer(50);
    EXPECT_EQ(readSectorsDirect(*card, 0, 50, dest, c.showErrors), c.result);
    EXPECT_EQ(questions, c.questions);
    const Calls calls = takeCalls();
    // Only single-sector reads of 40 are counted; the opening 50-sector run is not.
    EXPECT_EQ(
        std::count(calls.begin(), calls.end(), std::pair<std::uint64_t, std::uint32_t>{40, 1}),
        c.readsOfBadSector);
    if (c.result) {
        const auto bad = std::span(dest).subspan(40 * kReadSector, kReadSector);
        EXPECT_EQ(allZero(bad), c.zeros);
        if (!c.zeros) {
            EXPECT_TRUE(std::ranges::equal(bad, expected('E', 40, 1)));
        }
        // Whatever happened to sector 40, sectors 41..49 must still arrive correctly.
        EXPECT_TRUE(
            std::ranges::equal(std::span(dest).subspan(41 * kReadSector), expected('E', 41, 9)));
    }
    EXPECT_EQ(ignoreAllErrors(), c.ignoreAll);
    EXPECT_EQ(retryAllErrors(), c.retryAll);
}

// Retry rereads sector 40 after each question: two reads when the sector heals, three for Retry,
// Retry, Ignore. Abort, an unknown value and disabled questions each fail the call after one read.
// IgnoreAll and RetryAll also set their standing flag.
INSTANTIATE_TEST_SUITE_P(
    Answers, RetryPolicy,
    ::testing::Values(
        RetryCase{"ignore", true, {C::Ignore}, false, true, 1, 1, true, false, false},
        RetryCase{"retry_until_readable", true, {C::Retry}, true, true, 1, 2, false, false, false},
        RetryCase{"retry_twice_then_ignore",
                  true,
                  {C::Retry, C::Retry, C::Ignore},
                  false,
                  true,
                  3,
                  3,
                  true,
                  false,
                  false},
        RetryCase{"abort", true, {C::Abort}, false, false, 1, 1, false, false, false},
        RetryCase{"unknown_answer_aborts",
                  true,
                  {static_cast<C>(7)},
                  false,
                  false,
                  1,
                  1,
                  false,
                  false,
                  false},
        RetryCase{"no_questions_when_errors_are_not_shown",
                  false,
                  {C::Ignore},
                  false,
                  false,
                  0,
                  1,
                  false,
                  false,
                  false},
        RetryCase{"ignore_all", true, {C::IgnoreAll}, false, true, 1, 1, true, true, false},
        // retry all: 1 failing read, 1 + kRetryAllLimit silent re-reads... then skipped as zeros
        RetryCase{"retry_all_is_bounded",
                  true,
                  {C::RetryAll},
                  false,
                  true,
                  1,
                  2 + kRetryAllLimit,
                  true,
                  false,
                  true},
        RetryCase{"retry_all_reads_a_sector_that_heals",
                  true,
                  {C::RetryAll},
                  true,
                  true,
                  1,
                  2,
                  false,
                  false,
                  true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DeviceReadsTest, StandingAnswersHoldForEveryDeviceUntilReset) {
    auto first = addCard('E', 1000);
    auto second = addCard('F', 1000);
    markBad('E', 10);
    markBad('F', 20);
    markBad('F', 21);
    std::size_t questions = 0;
    ScopedRetryQuestionHandler handler([&](const std::string&, const std::string&) {
        ++questions;
        return TRetryChoice::IgnoreAll;
    });
    auto dest = buffer(30);
    // The only question, on E's sector 10, is answered IgnoreAll.
    ASSERT_TRUE(readSectorsDirect(*first, 0, 30, dest, true));
    // F's sectors 20 and 21 are then zeroed without a question.
    ASSERT_TRUE(readSectorsDirect(*second, 0, 30, dest, true));
    ASSERT_TRUE(readSectorsDirect(*second, 0, 30, dest, false));  // silenced even without errors
    EXPECT_EQ(questions, 1u);
    EXPECT_TRUE(allZero(std::span(dest).subspan(20 * kReadSector, 2 * kReadSector)));

    // After the reset the standing answer is gone, so F fails again when questions are off.
    resetReadErrorFlags();
    EXPECT_FALSE(readSectorsDirect(*second, 0, 30, dest, false));
    EXPECT_EQ(questions, 1u);

    // Retry all on one device: the other device's bad sectors are retried without a question.
    ScopedRetryQuestionHandler retry([&](const std::string&, const std::string&) {
        ++questions;
        return TRetryChoice::RetryAll;
    });
    // E's sector 10 asks once, gets RetryAll and, staying bad, is finally skipped so the call
    // succeeds.
    ASSERT_TRUE(readSectorsDirect(*first, 0, 30, dest, true));
    // Discards E's reads so that only F's are counted below.
    takeCalls();
    ASSERT_TRUE(readSectorsDirect(*second, 0, 30, dest, true));
    EXPECT_EQ(questions, 2u);
    const Calls calls = takeCalls();
    // Sector 21 is read 1 + kRetryAllLimit times without a question, one read fewer than in
    // retry_all_is_bounded, where RetryAll was the answer to a question about that same sector.
    EXPECT_EQ(
        std::count(calls.begin(), calls.end(), std::pair<std::uint64_t, std::uint32_t>{21, 1}),
        1 + kRetryAllLimit);
}

TEST_F(DeviceReadsTest, WithoutAnInstalledQuestionTheReadAborts) {
    auto card = addCard('E', 100);
    markBad('E', 3);
    auto dest = buffer(5);
    // With no handler installed, a bad sector fails the read as Abort would.
    EXPECT_FALSE(readSectorsDirect(*card, 0, 5, dest, true));
    EXPECT_FALSE(ignoreAllErrors());
}

// ---- the speed test ----------------------------------------------------------------------

struct SpeedCase {
    const char* name;
    std::uint64_t sectors;
    std::uint32_t sectorSize;
    std::uint64_t milliseconds;  // of the timed read
    std::int64_t badSector;      // -1: none
    bool cacheBefore;
    std::uint32_t readAhead;
    bool slow;
    bool cacheAfter;
    std::size_t reads;  // device reads made
};

void PrintTo(const SpeedCase& c, std::ostream* os) {
    *os << c.name;
}

class SpeedTest : public DeviceReadsTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedTest, SetsReadAheadSlowFlagAndCache) {
    const SpeedCase& c = GetParam();
    auto card = addCard('E', c.sectors);
    if (c.sectorSize != kReadSector) {
        ns.find("\\\\.\\E:")->geometry->bytesPerSector = c.sectorSize;
        // For another sector size the fake geometry changes too, and LDISKIO is reinitialised so
        // it reports the new size.
        LdiskioInitialize();  // drops the kept volume handle and its sector size
    }
    card->bytesPerSector = c.sectorSize;
    if (c.badSector >= 0)
        ns.find("\\\\.\\E:")->badOffsets.insert(std::uint64_t(c.badSector) * c.sectorSize);
    card->cacheAllowed = c.cacheBefore;
    card->readAhead = 777;  // left from an earlier test
    card->slow = false;

    // The clock returns 5000, then 5000 + milliseconds, then keeps repeating the last tick, so the
    // timed read appears to take exactly that long.
    std::vector<std::uint64_t> ticks{5000, 5000 + c.milliseconds};
    std::size_t tick = 0;
    ScopedTickSource clock([&] { return ticks[std::min(tick++, ticks.size() - 1)]; });
    std::size_t questions = 0;
    ScopedRetryQuestionHandler handler([&](const std::string&, const std::string&) {
        ++questions;
        return TRetryChoice::Ignore;
    });

    measureSpeed(*card);
    EXPECT_EQ(card->readAhead, c.readAhead);
    EXPECT_EQ(card->slow, c.slow);
    EXPECT_EQ(card->cacheAllowed, c.cacheAfter);
    EXPECT_EQ(ns.reads.size(), c.reads);
    // measureSpeed never raises the read-error question, even when one of its reads fails.
    EXPECT_EQ(questions, 0u);
}

// A 2047-sector card is not measured at all; otherwise a wake read precedes one timed read. At 0
// ms read-ahead is capped at 1 MiB: 2048 sectors of 512 bytes, or 256 of 4096 bytes. Between 227
// and 228 ms the value drops from 18 to 17; 17 counts as slow and turns the cache on. A failure
// leaves read-ahead 0 and the cache as it was.
INSTANTIATE_TEST_SUITE_P(
    Rates, SpeedTest,
    ::testing::Values(
        SpeedCase{"too_small_to_measure", 2047, 512, 0, -1, true, 0, false, true, 0},
        SpeedCase{"fast_capped_at_one_mebibyte", 4096, 512, 0, -1, false, 2048, false, false, 2},
        SpeedCase{"cap_follows_the_sector_size", 4096, 4096, 0, -1, false, 256, false, false, 2},
        SpeedCase{"rate_rounds_to_18_not_slow", 4096, 512, 227, -1, false, 18, false, false, 2},
        SpeedCase{"rate_17_is_slow_and_turns_cache_on", 4096, 512, 228, -1, false, 17, true, true,
                  2},
        SpeedCase{"very_slow_keeps_one_sector", 4096, 512, 60000, -1, false, 1, true, true, 2},
        SpeedCase{"cache_setting_restored", 4096, 512, 10, -1, true, 364, false, true, 2},
        SpeedCase{"wake_read_fails", 4096, 512, 0, 0, true, 0, false, true, 1},
        // the timed run fails at sector 2: sectors 0 and 1 alone, then 2 fails for good
        SpeedCase{"timed_read_fails", 4096, 512, 0, 2, false, 0, false, false, 5}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(DeviceReadsTest, FailedSpeedTestLeavesDirectReadsInTheCallersRuns) {
    auto card = addCard('E', 4096);
    card->slow = true;  // a slow medium from an earlier test: the cache stays on
    card->readAhead = 1;
    markBad('E', 0);
    measureSpeed(*card);
    // The failed wake read resets read-ahead from 1 to 0, while the slow flag keeps the cache on.
    EXPECT_EQ(card->readAhead, 0u);
    EXPECT_TRUE(card->cacheAllowed);
    markGood('E', 0);
    takeCalls();
    auto dest = buffer(100);
    ASSERT_TRUE(readSectors(*card, 100, 100, dest, true));
    // With read-ahead 0, even an allowed cache reads directly in the caller's 100-sector run.
    EXPECT_EQ(takeCalls(), (Calls{{100, 100}}));
}

}  // namespace
