// The device list over made-up machines: which media are listed with which names, kinds and
// sizes, and that the start-up disk is left out by what it holds, whatever its name.

#include "mac/engine/GDeviceList.h"
#include "support/MadeUpMachine.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace mac;

namespace {

// One expected entry of the list, in list order.
struct Row {
    std::string name;
    std::string node;  // under the tree's dev folder
    std::int32_t type;
    std::uint64_t totalSec;
    std::int32_t bytesPerSector;
};

// The names of all listed devices in order, for comparing with a Layout and for failure messages.
std::vector<std::string> names(const GDeviceList& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.count(); ++i)
        out.push_back(list.getDevice(i)->name());
    return out;
}

TEST(GDeviceList, ListsTheMediaOfAMadeUpMachine) {
    FakeBlockTree t;
    buildMadeUpMachine(t);
    std::ostringstream log;
    GDeviceList list(t.roots(), nullptr, &log);
    ASSERT_TRUE(list.detectDevices());

    // Partitions follow their disk; a mounted partition is listed by a name other than its node,
    // as CARD for sdc1, while its unmounted twin sde1 keeps its node path. The CD rows carry type
    // 4 and 2048-byte sectors.
    const std::vector<Row> expected = {
        {"/dev/loop0", "loop0", 0, 16384, 512},
        {"/dev/sdb", "sdb", 0, kMadeUpSdbSectors, 512},
        {"/dev/sdc", "sdc", 0, kMadeUpCardSectors, 512},
        {"CARD", "sdc1", 0, kMadeUpCardSectors - 8192, 512},
        {"/dev/sde", "sde", 0, kMadeUpCardSectors, 512},
        {"/dev/sde1", "sde1", 0, kMadeUpCardSectors - 8192, 512},
        {"/dev/sr0", "sr0", 4, kMadeUpCdSectors / 4, 2048},
        {"/dev/mmcblk0", "mmcblk0", 0, 62333952, 512},
        {"3F2A-1B7C", "mmcblk0p1", 0, 62301184, 512},
    };
    // On a wrong count the listed names are printed to show which media were added or left out.
    ASSERT_EQ(list.count(), expected.size()) << ::testing::PrintToString(names(list));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto d = list.getDevice(i);
        EXPECT_EQ(d->name(), expected[i].name);
        EXPECT_EQ(d->filePath(), t.path("dev/" + expected[i].node));
        EXPECT_EQ(d->type(), expected[i].type);
        EXPECT_EQ(d->totalSec(), expected[i].totalSec);
        EXPECT_EQ(d->bytesPerSector(), expected[i].bytesPerSector);
        // No device here reads with sectors larger than it reports.
        EXPECT_EQ(d->grossBytesPerSector(), expected[i].bytesPerSector);
        EXPECT_EQ(d->attributes(), kAttrListed);
        // Detection opens nothing: every device starts without a file descriptor.
        EXPECT_EQ(d->fileDescriptor(), -1);
    }
    // An index past the end gives null rather than failing.
    EXPECT_EQ(list.getDevice(expected.size()), nullptr);

    const std::string first = log.str();
    // The disks holding the running system are reported as skipped rather than silently dropped.
    for (const char* skipped : {"nvme0n1", "nvme0n1p1", "nvme0n1p2", "sda", "sda1", "sda2"})
        EXPECT_NE(first.find(std::string("Device skipped: /dev/") + skipped + "\n"),
                  std::string::npos)
            << skipped;
    EXPECT_NE(first.find("BSD path: sdc1\n"), std::string::npos);
    // rfind from position 0 matches only at the start, so the log must begin with the mounted
    // volumes.
    EXPECT_EQ(first.rfind("Mounted volumes:\n", 0), 0u);
    EXPECT_NE(first.find("volume: /\n"), std::string::npos);
    EXPECT_NE(first.find("volume: /media/user/CARD\n"), std::string::npos);
    EXPECT_NE(first.find("(end of list)\n"), std::string::npos);

    // A later detection lists the same media quietly; a device held by a caller lives on.
    const auto chosen = list.getDevice(3);
    // A second detection builds new device objects; the earlier one stays valid through its shared
    // pointer, which is why chosen still names CARD while index 3 is a different object.
    ASSERT_TRUE(list.detectDevices());
    EXPECT_EQ(list.count(), expected.size());
    // The second run adds nothing to the log, so repeated detection stays quiet.
    EXPECT_EQ(log.str(), first);
    EXPECT_EQ(chosen->name(), "CARD");
    EXPECT_NE(list.getDevice(3), chosen);
}

// Where the running system lives, and which disks may then be listed.
struct Layout {
    // Used as the test name, so it must consist only of letters, digits or underscores.
    const char* what;
    const char* mountinfo;
    const char* swaps;
    std::vector<std::string> listed;
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const Layout& c, std::ostream* os) {
    *os << c.what;
}

class StartUpDisk : public ::testing::TestWithParam<Layout> {};

TEST_P(StartUpDisk, IsKnownByWhatItHolds) {
    FakeBlockTree t;
    t.disk("sda", "8:0", 1000000);
    t.partition("sda", "sda1", "8:1", 1, 2048, 400000);
    t.partition("sda", "sda2", "8:2", 2, 402048, 400000);
    t.disk("sdb", "8:16", 2000000);
    t.partition("sdb", "sdb1", "8:17", 1, 2048, 900000);
    t.partition("sdb", "sdb2", "8:18", 2, 902048, 900000);
    // dm-0 rests on sdb2 and md0 on sda1 and sdb1, so a system on either reaches the disks beneath
    // through the slaves folders; neither appears in any expected list.
    t.disk("dm-0", "253:0", 399000);
    t.file("sys/block/dm-0/slaves/sdb2", "");
    t.disk("md0", "9:0", 399000);
    t.file("sys/block/md0/slaves/sda1", "");
    t.file("sys/block/md0/slaves/sdb1", "");
    t.file("proc/self/mountinfo", GetParam().mountinfo);
    // The header line is prepended, so each case gives only the swap entries.
    t.file("proc/swaps", std::string("Filename Type Size Used Priority\n") + GetParam().swaps);
    std::ostringstream log;
    GDeviceList list(t.roots(), nullptr, &log);
    ASSERT_TRUE(list.detectDevices());
    EXPECT_EQ(names(list), GetParam().listed);
}

// In the last case sda1 is mounted at /home, which is not part of the system, so every disk is
// listed and sda1 shows as home; in every other case, each disk beneath root, boot, usr or swap is
// left out with all its partitions.
INSTANTIATE_TEST_SUITE_P(
    Layouts, StartUpDisk,
    ::testing::Values(
        Layout{"RootOnTheSecondDisk",
               "1 0 8:17 / / rw - ext4 /dev/sdb1 rw\n",
               "",
               {"/dev/sda", "/dev/sda1", "/dev/sda2"}},
        Layout{"RootOnDeviceMapper",
               "1 0 253:0 / / rw - ext4 /dev/dm-0 rw\n",
               "",
               {"/dev/sda", "/dev/sda1", "/dev/sda2"}},
        Layout{"RootOnRaidOverBothDisks", "1 0 9:0 / / rw - ext4 /dev/md0 rw\n", "", {}},
        Layout{"BootAndUsrOnSeparateDisks",
               "1 0 0:30 / / rw - overlay overlay rw\n"
               "2 1 8:2 / /boot rw - ext4 /dev/sda2 rw\n"
               "3 1 8:18 / /usr rw - ext4 /dev/sdb2 rw\n",
               "",
               {}},
        Layout{"OnlySwapOnADisk",
               "1 0 0:30 / / rw - overlay overlay rw\n",
               "/dev/sdb2 partition 1000 0 -2\n",
               {"/dev/sda", "/dev/sda1", "/dev/sda2"}},
        Layout{"NothingOfTheSystemOnTheseDisks",
               "1 0 0:30 / / rw - overlay overlay rw\n"
               "2 1 8:1 / /home rw - ext4 /dev/sda1 rw\n",
               "",
               {"/dev/sda", "home", "/dev/sda2", "/dev/sdb", "/dev/sdb1", "/dev/sdb2"}}),
    [](const auto& p) { return std::string(p.param.what); });

TEST(GDeviceList, UnreadableCatalogueGivesAnEmptyListAndSaysWhy) {
    FakeBlockTree t;
    buildMadeUpMachine(t);
    std::ostringstream log;
    GDeviceList list(t.roots(), nullptr, &log);
    ASSERT_TRUE(list.detectDevices());
    // Removing the sys folder after a good detection shows that a failed detection also drops the
    // media listed before.
    std::filesystem::remove_all(t.path("sys"));
    EXPECT_FALSE(list.detectDevices());
    EXPECT_EQ(list.count(), 0u);
    EXPECT_NE(log.str().find("cannot read the block devices of this machine at " + t.path("sys") +
                             "/block"),
              std::string::npos);
}

struct RecordCase {
    const char* what;
    std::int32_t type;
    // 0 makes the device fall back to 650 MiB: 1331200 sectors of 512 bytes are 681574400 bytes.
    std::uint64_t sizeBytes;  // as the catalogue gives it; 0 unknown
    // 0 falls back to 512, so 1048576 bytes give 2048 sectors.
    std::uint32_t blockSize;
    std::uint64_t totalSec;
    std::int32_t bytesPerSector;
    std::int32_t grossBytesPerSector;
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.what;
}

class MediumRecordToDevice : public ::testing::TestWithParam<RecordCase> {};

TEST_P(MediumRecordToDevice, GivesSectorsAndSizes) {
    const auto& c = GetParam();
    platform::BlockDevice medium;
    medium.name = "sdx";
    medium.node = "/dev/sdx";
    medium.optical = c.type == kDeviceTypeOptical;
    medium.sizeBytes = c.sizeBytes;
    medium.logicalSectorSize = c.blockSize;
    // The catalogue entry becomes a record, and the record a device, as detection does for each
    // listed medium.
    const MediumRecord record = getDeviceFilePath(medium);
    const auto device = createDevice(record, nullptr, nullptr);
    EXPECT_EQ(device->type(), c.type);
    EXPECT_EQ(device->totalSec(), c.totalSec);
    EXPECT_EQ(device->bytesPerSector(), c.bytesPerSector);
    EXPECT_EQ(device->grossBytesPerSector(), c.grossBytesPerSector);
}

// A raw CD keeps 2352 gross bytes per sector but reports 2048; 2048512 bytes round up to 1001
// sectors; 4000787030016 / 512 = 7814037168 sectors, more than 2^32.
INSTANTIATE_TEST_SUITE_P(
    Records, MediumRecordToDevice,
    ::testing::Values(
        RecordCase{"UnknownSizeIs650MiB", 0, 0, 512, 1331200, 512, 512},
        RecordCase{"UnknownBlockSizeIs512", 0, 1048576, 0, 2048, 512, 512},
        RecordCase{"RawCdSectors", 4, 2352 * 1000, 2352, 1000, 2048, 2352},
        RecordCase{"DataCd", 4, 2048 * 1000, 2048, 1000, 2048, 2048},
        RecordCase{"PartSectorAtTheEndCounts", 4, 2048 * 1000 + 512, 2048, 1001, 2048, 2048},
        RecordCase{"MoreSectorsThan32BitsCount", 0, 4000787030016, 512, 7814037168, 512, 512}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
