// The directory-entry scrub of one FAT directory, on directories made entry by entry: the
// entries of deleted files named by the wipe go with their long names, the same name elsewhere
// stays, broken and orphaned long-name runs go, live entries before the end mark are packed to
// the front while those behind it keep their slots, and an unchanged directory is reported
// unchanged.

#include <gtest/gtest.h>

#include <functional>

#include "FatTestSupport.h"
#include "wiper/engine/fat/FatEntryScrub.h"

namespace {

using Entry = std::vector<std::uint8_t>;
using Entries = std::vector<Entry>;
using fattest::deleted;
using fattest::longEntries;
using fattest::shortEntry;

// The three-letter short entries below are reused across cases; each case builds fresh copies from
// them, so a case that flips bytes (as the checksum case does) never changes another case's input.
const Entry kImg = shortEntry("IMG_0001JPG", 0x20, 3);
const Entry kOther = shortEntry("OTHER   TXT", 0x20, 4);
const Entry kSub = shortEntry("DCIM       ", 0x10, 5);
const Entry kLabel = shortEntry("CARD       ", 0x08);
const Entries kImgLong = longEntries("Holiday photo number one.jpg", kImg);  // three entries

// Marks every entry of a run as deleted, so a long-name run and its short entry can stand for one
// deleted file; the argument is taken by value and the copy is returned.
Entries deletedAll(Entries entries) {
    for (Entry& e : entries)
        e = deleted(e);
    return entries;
}
// An entry freed by the end mark (first byte 0), the rest of its bytes left.
Entry freed(Entry e) {
    // Only byte 0 is cleared, so the entry ends the directory for readers while its name and other
    // bytes stay on the volume, as a deleted file's leftovers would.
    e[0] = 0;
    return e;
}
Entries join(std::initializer_list<Entries> parts) {
    Entries all;
    for (const Entries& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One row of the table: the entries the directory starts with, the names the wipe deleted, whether
// every deleted entry is to go, and the entries expected afterwards.
struct ScrubCase {
    const char* name;
    std::function<Entries()> input;
    QSet<QByteArray> deletedNames;
    bool wipeAll;
    std::function<Entries()> expected;  // empty: unchanged
};

class ScrubEntries : public testing::TestWithParam<ScrubCase> {};

TEST_P(ScrubEntries, ClearsWhatTheTableSays) {
    const ScrubCase& c = GetParam();
    // Both the input and the expected entries go through fattest::directory, so the comparison
    // covers every byte of the directory, not only the listed entries.
    std::vector<std::uint8_t> dir = fattest::directory(c.input());
    const std::vector<std::uint8_t> before = dir;
    const int result = fatscrub::ScrubEntries(dir, c.deletedNames, c.wipeAll);
    if (!c.expected) {
        EXPECT_EQ(result, fatscrub::kUnchanged);
        EXPECT_EQ(dir, before);
    } else {
        EXPECT_EQ(result, fatscrub::kModified);
        EXPECT_EQ(dir, fattest::directory(c.expected()));
    }
}

// The deleted short name as the scrub is given it: with its dot, and without the first character,
// which the deletion mark takes.
const QSet<QByteArray> kImgName{"MG_0001.JPG"};

INSTANTIATE_TEST_SUITE_P(
    Directories, ScrubEntries,
    testing::Values(
        ScrubCase{"DeletedFileOfTheWipeGoesWithItsLongNames",
                  [] {
                      // The deleted run and its short entry go, and kSub moves up into the freed
                      // slots, so the expected order is kOther then kSub.
                      return join({{kOther}, deletedAll(kImgLong), {deleted(kImg), kSub}});
                  },
                  kImgName, false,
                  [] {
                      return Entries{kOther, kSub};
                  }},
        ScrubCase{"SameNameNotDeletedByTheWipeStays",
                  [] {
                      // Same bytes as the case above, but with no names and wipe-all off the
                      // deleted entries stay, and the result is kUnchanged.
                      return join({{kOther}, deletedAll(kImgLong), {deleted(kImg), kSub}});
                  },
                  {},
                  false,
                  nullptr},
        ScrubCase{"MediaProbeGoes",
                  [] {
                      return Entries{deleted(shortEntry("QUZZZZZZELM", 0x20)), kOther};
                  },
                  {},
                  false,
                  [] { return Entries{kOther}; }},
        ScrubCase{"LiveRunWithAForeignChecksumGoesUpToThatEntryAndItToo",
                  [] {
                      Entries run = kImgLong;
                      // Byte 13 of a long-name entry holds its short entry's checksum; changing it
                      // in the middle piece breaks the run, and all three long entries go while
                      // kImg stays live.
                      run[1][13] ^= 0x55;
                      return join({run, {kImg, kOther}});
                  },
                  {},
                  false,
                  [] {
                      return Entries{kImg, kOther};
                  }},
        ScrubCase{"LiveRunCutByANewRunKeepsTheNewRun",
                  [] {
                      const Entries otherLong = longEntries("Other long name.txt", kOther);
                      // kImgLong[0] is a first piece whose run is cut off by another complete run;
                      // only that lone piece goes.
                      return join({{kImgLong[0]}, otherLong, {kOther}});
                  },
                  {},
                  false,
                  [] {
                      return join({longEntries("Other long name.txt", kOther), {kOther}});
                  }},
        ScrubCase{"OrphanLongNameGoes",
                  [] {
                      return Entries{kImgLong[2], kOther};
                  },
                  {},
                  false,
                  [] { return Entries{kOther}; }},
        ScrubCase{"VolumeLabelLeavesARunOpen",
                  [] {
                      // The label between the run and kImg does not count as the run's end, so
                      // nothing here is treated as broken.
                      return join({kImgLong, {kLabel, kImg}});
                  },
                  {},
                  false,
                  nullptr},
        ScrubCase{"IntactDirectoryIsUnchanged",
                  [] {
                      return join({kImgLong, {kImg, kOther, kSub}});
                  },
                  {},
                  false,
                  nullptr},
        // A live entry behind the end mark is listed by some systems and not by others: it
        // keeps its slot behind a zero entry, neither moved up nor cleared.
        ScrubCase{"EntriesAfterTheEndMarkAreNeverMovedUp",
                  [] {
                      // Traced: slots [deleted IMG, OTHER, 0, STALE] become [OTHER, 0, 0, STALE];
                      // OTHER moves up, the freed slot is zeroed, and STALE stays in slot four.
                      return Entries{deleted(kImg), kOther, Entry(32, 0),
                                     shortEntry("STALE   TXT", 0x20, 9)};
                  },
                  kImgName, false,
                  [] {
                      return Entries{kOther, Entry(32, 0), Entry(32, 0),
                                     shortEntry("STALE   TXT", 0x20, 9)};
                  }},
        ScrubCase{"WipeAllClearsDeletedEntriesAfterTheEndMarkAndKeepsLiveOnes",
                  [] {
                      // freed(kImg) is the end mark; wipe-all zeroes its leftover bytes and the
                      // deleted XYZ behind it, while STALE and kSub behind it keep their slots.
                      return Entries{kOther, freed(kImg), shortEntry("STALE   TXT", 0x20, 9),
                                     deleted(shortEntry("XYZ     DAT", 0x20)), kSub};
                  },
                  {},
                  true,
                  [] {
                      return Entries{kOther, Entry(32, 0), shortEntry("STALE   TXT", 0x20, 9),
                                     Entry(32, 0), kSub};
                  }},
        ScrubCase{"EntriesAfterTheEndMarkAloneChangeNothing",
                  [] {
                      return Entries{kOther, Entry(32, 0), shortEntry("STALE   TXT", 0x20)};
                  },
                  {},
                  false,
                  nullptr},
        ScrubCase{"DeletedFileFreedByTheEndMarkGoes",
                  [] {
                      // The whole file behind the end mark, run and short entry, is freed rather
                      // than deleted; because its name is in the set, its leftover bytes are
                      // cleared too.
                      Entries tail;
                      for (const Entry& e : kImgLong)
                          tail.push_back(freed(e));
                      tail.push_back(freed(kImg));
                      return join({{kOther}, tail});
                  },
                  kImgName, false, [] { return Entries{kOther}; }},
        ScrubCase{"WipeAllClearsEveryDeletedEntry",
                  [] {
                      // Wipe-all also takes XYZ, which no name names, and the deleted copy of kSub
                      // that lies after the live one.
                      return join({{kOther},
                                   deletedAll(kImgLong),
                                   {deleted(kImg), deleted(shortEntry("XYZ     DAT", 0x20)), kSub,
                                    deleted(kSub)}});
                  },
                  {},
                  true,
                  [] {
                      return Entries{kOther, kSub};
                  }}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
