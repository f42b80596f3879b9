// The free-MFT-record scrubber on NTFS volumes built in memory: the records it resets and the
// ones it leaves byte for byte, for sector sizes of 512 and 4096 bytes, clusters smaller and
// larger than a record, an MFT in several runs and extents; and every failure, shown with its
// reason, stops the pass before a record that fails its checks is written.

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <set>

#include "MemoryVolume.h"
#include "SyntheticNtfs.h"
#include "platform/desktop/Prompt.h"
#include "wiper/engine/ntfs/CMftScrubber.h"

namespace {

using synth::Bytes;

class ScrubberTest : public testing::Test {
protected:
    // Runs one pass over the volume; the messages shown are kept.
    void scrub(synth::Volume& volume, bool wipeAll) {
        CMftScrubber scrubber([&](const QString&, QString&) -> std::unique_ptr<MftVolumeAccess> {
            return std::make_unique<MemoryVolume>(volume.image(), log_);
        });
        scrubber.Scrub("/media/card", wipeAll);
        reset_ = scrubber.RecordsReset();
    }
    QStringList firstLines() const {
        QStringList lines;
        for (const QString& m : messages_)
            lines << m.section('\n', 0, 0);
        return lines;
    }

    MemoryVolumeLog log_;
    std::uint64_t reset_ = 0;
    QStringList messages_;
    platform::ScopedPromptHandler prompts_{[this](const platform::PromptRequest& request) {
        messages_ << request.text;
        EXPECT_EQ(request.icon, platform::PromptIcon::None);
        EXPECT_EQ(request.buttons, platform::PromptButtons::Ok);
        return platform::PromptResult::Ok;
    }};
};

// A reset record read back: its fix-ups hold with the 512-byte stride, it is a free record with
// no attribute and nothing of what it held.
void expectReset(const synth::Volume& volume, std::uint64_t n) {
    SCOPED_TRACE("record " + std::to_string(n));
    Bytes r = volume.record(n);
    const std::size_t size = volume.layout().recordBytes;
    const std::size_t count = size / 512 + 1;
    ASSERT_TRUE(synth::unprotect(r));
    EXPECT_EQ(std::string(r.begin(), r.begin() + 4), "FILE");
    EXPECT_EQ(synth::get(r, 4, 2), 0x30u);
    EXPECT_EQ(synth::get(r, 6, 2), count);
    EXPECT_EQ(synth::get(r, 16, 2), 0u);
    const std::uint64_t first = std::max<std::uint64_t>(0x38, (0x30 + 2 * count + 7) & ~7u);
    EXPECT_EQ(synth::get(r, 20, 2), first);
    EXPECT_EQ(synth::get(r, 22, 2), 0u);
    EXPECT_EQ(synth::get(r, 24, 4), first + 8);
    EXPECT_EQ(synth::get(r, 28, 4), size);
    EXPECT_EQ(synth::get(r, 32, 8), 0u);
    EXPECT_EQ(synth::get(r, 40, 2), 0u);
    EXPECT_TRUE(std::all_of(r.begin() + 0x30, r.end(), [](std::uint8_t b) { return b == 0; }));
}

struct GeometryCase {
    const char* name;
    synth::Layout layout;
};

class ScrubberGeometry : public ScrubberTest, public testing::WithParamInterface<GeometryCase> {
protected:
    // In use: 24 "Photo.jpg", 27 "Qu00001a.elm". Free: 20 and 25 and the last with temporary
    // names, 26 "Holiday.jpg", the others without a name.
    synth::Volume makeVolume() {
        synth::Volume volume(GetParam().layout);
        last_ = volume.layout().records - 1;
        volume.addFile(20, false, "Qu00000k.elm");
        volume.addFile(24, true, "Photo.jpg");
        volume.addFile(25, false, "Qu000000.elm");
        volume.addFile(26, false, "Holiday.jpg");
        volume.addFile(27, true, "Qu00001a.elm");
        volume.addFile(last_, false, "Qu000001.elm");
        return volume;
    }
    // Every record other than those in changed is byte-identical, and so is every byte outside
    // the MFT.
    void expectOnlyChanged(const synth::Volume& before, const synth::Volume& after,
                           const std::set<std::uint64_t>& changed) {
        for (std::uint64_t n = 0; n < before.layout().records; ++n) {
            if (!changed.contains(n)) {
                EXPECT_EQ(before.record(n), after.record(n)) << "record " << n;
            }
        }
        synth::Volume maskedBefore = before, maskedAfter = after;
        for (std::uint64_t n : changed) {
            maskedBefore.setRecord(n, Bytes(before.layout().recordBytes, 0));
            maskedAfter.setRecord(n, Bytes(before.layout().recordBytes, 0));
        }
        EXPECT_TRUE(maskedBefore.image() == maskedAfter.image());
    }
    std::uint64_t last_ = 0;
};

TEST_P(ScrubberGeometry, FileWipeResetsOnlyFreeRecordsWithTemporaryNames) {
    synth::Volume volume = makeVolume();
    const synth::Volume before = volume;
    scrub(volume, false);

    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
    EXPECT_EQ(reset_, 2u);
    expectReset(volume, 25);
    expectReset(volume, last_);
    expectOnlyChanged(before, volume, {25, last_});
    EXPECT_TRUE(log_.closed);
    EXPECT_GE(log_.flushes, 1);
    const std::u16string gone = u"Qu000000";
    const Bytes wide(reinterpret_cast<const std::uint8_t*>(gone.data()),
                     reinterpret_cast<const std::uint8_t*>(gone.data() + gone.size()));
    EXPECT_EQ(std::search(volume.image().begin(), volume.image().end(), wide.begin(), wide.end()),
              volume.image().end());
}

TEST_P(ScrubberGeometry, WipeAllResetsEveryFreeRecordAfterTheFirst24) {
    synth::Volume volume = makeVolume();
    const synth::Volume before = volume;
    scrub(volume, true);

    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
    std::set<std::uint64_t> changed;
    for (std::uint64_t n = 24; n < volume.layout().records; ++n) {
        Bytes r = before.record(n);
        if ((synth::get(r, 22, 2) & 1) == 0)
            changed.insert(n);
    }
    EXPECT_EQ(reset_, changed.size());
    for (std::uint64_t n : changed)
        expectReset(volume, n);
    expectOnlyChanged(before, volume, changed);
    // Each reset record is written once, at its own place.
    std::uint64_t written = 0;
    for (const auto& w : log_.writes)
        written += w.second;
    EXPECT_EQ(written, changed.size() * volume.layout().recordBytes);
}

synth::Layout layout(std::uint32_t sector, std::uint32_t perCluster, std::uint32_t record,
                     std::vector<std::vector<std::pair<std::uint64_t, std::uint64_t>>> extents,
                     std::vector<std::uint64_t> extentRecords = {}) {
    synth::Layout l;
    l.sectorBytes = sector;
    l.sectorsPerCluster = perCluster;
    l.recordBytes = record;
    l.extents = std::move(extents);
    l.extentRecords = std::move(extentRecords);
    std::uint64_t clusters = 0;
    for (const auto& e : l.extents)
        for (const auto& run : e)
            clusters += run.second;
    l.records = clusters * sector * perCluster / record;
    l.volumeClusters = 8 * 1024 * 1024 / (std::uint64_t{sector} * perCluster);
    return l;
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ScrubberGeometry,
    testing::Values(
        GeometryCase{"Sectors512Records1024", layout(512, 1, 1024, {{{100, 64}}})},
        GeometryCase{"Clusters4096Records1024", layout(512, 8, 1024, {{{10, 16}}})},
        GeometryCase{"Sectors4096Records4096", layout(4096, 1, 4096, {{{20, 40}}})},
        GeometryCase{"Sectors4096Records1024", layout(4096, 1, 1024, {{{20, 10}}})},
        // Record 24 begins in the last cluster of the first run and ends in the next.
        GeometryCase{"RecordSplitOverTwoRuns", layout(512, 1, 1024, {{{100, 49}, {300, 31}}})},
        // The second run begins where a group of 128 clusters ends; it lies before the first.
        GeometryCase{"RunsOf128Clusters", layout(512, 1, 1024, {{{400, 128}, {150, 128}}})},
        // The second extent of the MFT's $DATA lies in extension record 15.
        GeometryCase{"ExtentInExtensionRecord",
                     layout(512, 1, 1024, {{{100, 40}}, {{500, 24}, {700, 16}}}, {15})}),
    [](const auto& p) { return std::string(p.param.name); });

// A plain volume of 40 records with free temporary names at 25, 30 and 35.
synth::Volume plainVolume() {
    synth::Volume volume(layout(512, 1, 1024, {{{100, 80}}}));
    for (std::uint64_t n : {25, 30, 35})
        volume.addFile(n, false, QString("Qu0000%1.elm").arg(n));
    return volume;
}

TEST_F(ScrubberTest, AVolumeThatIsNotNtfsIsLeftAlone) {
    synth::Volume volume = plainVolume();
    volume.image()[3] = 'X';
    const Bytes before = volume.image();
    scrub(volume, true);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0],
              "Control function failed for volume data\n/media/card: the boot "
              "sector is not that of an NTFS volume");
    EXPECT_EQ(volume.image(), before);
    EXPECT_TRUE(log_.closed);
}

TEST_F(ScrubberTest, AVolumeThatCannotBeLockedIsReportedWithTheReason) {
    CMftScrubber scrubber([](const QString& folder, QString& error) {
        error = folder + ": the volume is in use by process 4711 (gimp)";
        return std::unique_ptr<MftVolumeAccess>();
    });
    scrubber.Scrub("/media/card/DCIM", false);
    EXPECT_EQ(messages_, QStringList{"Failed to open volume for volume data\n/media/card/DCIM: "
                                     "the volume is in use by process 4711 (gimp)"});
}

// Failures in the middle of the table: what lies before stays reset, nothing after is written.
TEST_F(ScrubberTest, ADamagedRecordStopsThePassAfterTheEarlierOnes) {
    struct Case {
        const char* name;
        std::function<void(synth::Volume&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"allocation beyond the record",
         [](synth::Volume& v) {
             Bytes r = v.record(30);
             synth::put(r, 28, 2048, 4);
             v.setRecord(30, r);
         },
         "Invalid allocation size in MFT entry"},
        {"no FILE signature",
         [](synth::Volume& v) {
             Bytes r = v.record(30);
             r[0] = 'B', r[1] = 'A', r[2] = 'A', r[3] = 'D';
             v.setRecord(30, r);
         },
         "Unknown signature in MFT entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        synth::Volume volume = plainVolume();
        c.damage(volume);
        const synth::Volume before = volume;
        scrub(volume, false);
        EXPECT_EQ(firstLines(), QStringList{c.message});
        EXPECT_TRUE(messages_.value(0).contains("MFT record 30"))
            << messages_.value(0).toStdString();
        expectReset(volume, 25);
        EXPECT_EQ(volume.record(30), before.record(30));
        EXPECT_EQ(volume.record(35), before.record(35));
        EXPECT_EQ(reset_, 1u);
    }
}

TEST_F(ScrubberTest, AFreeRecordWithTornFixupsIsShownAndLeftAsItIs) {
    synth::Volume volume = plainVolume();
    Bytes torn = volume.record(30);
    synth::put(torn, 1022, 0x1234, 2);
    volume.setRecord(30, torn);
    scrub(volume, false);
    EXPECT_EQ(firstLines(), QStringList{"MFT: Wrong FIXUP sequence number"});
    EXPECT_EQ(volume.record(30), torn);
    expectReset(volume, 25);
    expectReset(volume, 35);
}

TEST_F(ScrubberTest, AFailedWriteIsReportedNotPassedOver) {
    synth::Volume volume = plainVolume();
    log_.failWrites = true;
    scrub(volume, false);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(
        messages_[0].startsWith("Write failed for MFT entry\nMFT record 25: card.img: "
                                "writing failed: Input/output error"))
        << messages_[0].toStdString();
    EXPECT_EQ(reset_, 0u);
    EXPECT_TRUE(log_.closed);
}

TEST_F(ScrubberTest, AnMftLongerThanItsRunsIsRefused) {
    synth::Volume volume = plainVolume();
    // The valid length of record 0's $DATA claims one cluster more than its runs hold.
    Bytes r0 = volume.record(0);
    ASSERT_TRUE(synth::unprotect(r0));
    const std::size_t data = synth::get(r0, 20, 2);
    ASSERT_EQ(synth::get(r0, data, 4), 0x80u);
    synth::put(r0, data + 56, 80 * 512 + 512, 8);
    volume.setRecord(
        0, synth::fileRecord(
               1024, true,
               {Bytes(r0.begin() + data, r0.begin() + data + synth::get(r0, data + 4, 4))}));
    const Bytes before = volume.image();
    scrub(volume, false);
    EXPECT_EQ(firstLines(), QStringList{"VCN mismatch for MFT length"});
    EXPECT_EQ(volume.image(), before);
}

// 64 KiB records so that a resident attribute list can name 512 extents: all but the first in
// extension record 1, each of one cluster.
synth::Volume manyExtents(std::size_t extents) {
    synth::Layout l;
    l.sectorBytes = 4096;
    l.recordBytes = 64 * 1024;
    l.volumeClusters = 2048;
    l.extents.push_back({{100, 32}});  // records 0 and 1
    for (std::size_t k = 1; k < extents; ++k) {
        l.extents.push_back({{200 + 2 * k, 1}});
        l.extentRecords.push_back(1);
    }
    l.records = (32 + extents - 1) * 4096 / l.recordBytes;
    synth::Volume volume(l);
    volume.addFile(25, false, "Qu000000.elm");
    return volume;
}

TEST_F(ScrubberTest, An511ExtentMftIsReadAnd512StopThePass) {
    synth::Volume accepted = manyExtents(511);
    scrub(accepted, false);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
    EXPECT_EQ(reset_, 1u);
    expectReset(accepted, 25);

    messages_.clear();
    synth::Volume refused = manyExtents(512);
    const Bytes before = refused.image();
    scrub(refused, false);
    EXPECT_EQ(firstLines(), QStringList{"Too many MFT extension..."});
    EXPECT_EQ(refused.image(), before);
}

TEST_F(ScrubberTest, MoreThan2048RunsAreShownAndThePassStops) {
    synth::Layout l;
    l.recordBytes = 16 * 1024;
    l.volumeClusters = 8192;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs = {{100, 32}};
    for (std::uint64_t k = 1; k <= 2048; ++k)
        runs.emplace_back(200 + 2 * k, 1);
    l.extents.push_back(runs);
    l.records = (32 + 2048) * 512 / l.recordBytes;
    synth::Volume volume(l);
    volume.addFile(25, false, "Qu000000.elm");
    const Bytes before = volume.image();
    scrub(volume, false);
    EXPECT_EQ(firstLines(),
              QStringList({"Crossed LCN internal limit for MFT", "VCN mismatch for MFT length"}));
    EXPECT_EQ(volume.image(), before);
}

// Damaged volumes: random bytes of the boot sector and the MFT changed. Every pass ends, lets the
// volume go, and writes only whole records at places it has read them from.
TEST_F(ScrubberTest, DamagedVolumesEndThePassWithoutAWildWrite) {
    synth::Layout l = layout(512, 1, 1024, {{{40, 40}}, {{100, 40}}}, {15});
    l.volumeClusters = 200;
    synth::Volume clean(l);
    for (std::uint64_t n : {25, 30, 34})
        clean.addFile(n, false, QString("Qu0000%1.elm").arg(n));
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int writing = 0, refused = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        synth::Volume volume = clean;
        Bytes& image = volume.image();
        const int changes = 1 + static_cast<int>(next() % 6);
        for (int c = 0; c < changes; ++c) {
            // The boot sector, record 0, the extension record or the records after them.
            const std::size_t regions[] = {0, volume.positionOf(0), volume.positionOf(15 * 1024),
                                           volume.positionOf(24 * 1024)};
            const std::size_t at = regions[next() % 4] + next() % 1024;
            image[at] = static_cast<std::uint8_t>(next());
        }
        messages_.clear();
        log_ = {};
        scrub(volume, true);
        EXPECT_TRUE(log_.closed);
        EXPECT_FALSE(firstLines().contains("Write failed for MFT entry"));
        for (const auto& [offset, length] : log_.writes)
            EXPECT_EQ(length % 512, 0u) << "a write of " << length << " bytes at " << offset;
        writing += log_.writes.empty() ? 0 : 1;
        refused += messages_.isEmpty() ? 0 : 1;
    }
    // The damage reaches both: passes that still reset records and passes that stop.
    EXPECT_GT(writing, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
