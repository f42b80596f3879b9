// The device catalogue, the drive map built from it and the query answers of its entries,
// over a made-up machine: a partitioned system disk under dm-0 with a swap partition, a second
// fixed disk with 4096-byte sectors, a card reader, an empty optical drive, a floppy, a RAM
// disk and two loop devices (one attached).

#include "platform/devices/DriveMap.h"
#include "platform/devices/LinuxDeviceNamespace.h"
#include "platform/devices/LinuxRawHandle.h"
#include "support/FakeBlockTree.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <algorithm>

using namespace platform;

namespace {

// These are counts of 512-byte units; the tests turn them into bytes by multiplying by 512, even
// for sdb with its 4096-byte sectors.
constexpr std::uint64_t kSdaSectors = 134217728;   // 64 GiB
constexpr std::uint64_t kSdbSectors = 2147483648;  // 1 TiB
constexpr std::uint64_t kCardSectors = 31116288;   // a 16 GB card

// SetUp builds one fake machine and scans it once; each test reads `devices` or builds its own map
// from it.
class MadeUpMachine : public ::testing::Test {
protected:
    void SetUp() override {
        t.disk("sda", "8:0", kSdaSectors);
        t.partition("sda", "sda1", "8:1", 1, 2048, 2097152);
        // sda2 starts at 2099200 = 2048 + 2097152, right after sda1, and sda3 starts at 102099200
        // = 2099200 + 100000000, right after sda2.
        t.partition("sda", "sda2", "8:2", 2, 2099200, 100000000);
        t.partition("sda", "sda3", "8:3", 3, 102099200, 8388608);
        t.disk("sdb", "8:16", kSdbSectors, 0, 4096);
        t.disk("mmcblk0", "179:0", kCardSectors);
        // The card's only partition runs from sector 8192 to the end of the card.
        t.partition("mmcblk0", "mmcblk0p1", "179:1", 1, 8192, kCardSectors - 8192);
        t.disk("sr0", "11:0", 0, 1, 2048);
        // The optical checks on sr0 below rest on this type file.
        t.file("sys/block/sr0/device/type", "5\n");
        t.disk("fd0", "2:0", 2880, 1);
        t.disk("ram0", "1:0", 131072);
        t.disk("loop0", "7:0", 0);
        t.disk("loop1", "7:1", 16384);
        // The backing file is what gives loop1 a medium; loop0 has size 0 and no backing file, so
        // it has none.
        t.file("sys/block/loop1/loop/backing_file", "/images/disk.img\n");
        t.disk("dm-0", "253:0", 100000000);
        // The slave entry ties dm-0 to sda2, and through sda2 to its parent sda, for the system
        // checks.
        t.file("sys/block/dm-0/slaves/sda2", "");
        // Entries a scan must survive.
        t.file("sys/block/garbage/dev", "not a number\n");
        // nodev has no dev file and garbage an unparsable one, so neither is listed; sdz has a
        // good dev file but a size and a sector size that must fall back to 0 and 512.
        t.file("sys/block/nodev/size", "100\n");
        t.disk("sdz", "8:240", 0);
        t.file("sys/block/sdz/size", "12ab\n");
        t.file("sys/block/sdz/queue/logical_block_size", "1000\n");

        // The by-label names use the \x20 escape for a space, which the scan must decode;
        // dev/mapper/root is the source that mountinfo names for /.
        t.link("dev/mapper/root", "../dm-0");
        t.link("dev/disk/by-label/DATA", "../../sdb");
        t.link("dev/disk/by-label/MY\\x20CARD", "../../mmcblk0p1");
        // The mount of 253:0 on / marks dm-0 as the root volume; \040 in a mount point decodes to
        // a space; 0:5 matches no catalogue entry, and the truncated last line must be skipped
        // without stopping the scan.
        t.file("proc/self/mountinfo",
               "22 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/root rw\n"
               "23 22 8:1 / /home rw,relatime - ext4 /dev/sda1 rw\n"
               "24 22 8:16 / /data rw - xfs /dev/sdb rw\n"
               "25 22 179:1 / /media/my\\040card rw - vfat /dev/mmcblk0p1 rw\n"
               "26 22 0:5 / /dev rw - devtmpfs udev rw\n"
               "27 22 8:17 truncated\n");
        // After the header line, sda3 is listed as active swap, which is why sda3 counts as
        // holding the system.
        t.file("proc/swaps",
               "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
               "/dev/sda3                               partition\t4194300\t\t0\t\t-2\n");
        devices = scanBlockDevices(t.roots());
    }

    // Throws instead of dereferencing end(), so a missing device fails the test and names the
    // device.
    const BlockDevice& dev(const std::string& name) const {
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const BlockDevice& d) { return d.name == name; });
        if (it == devices.end())
            throw std::runtime_error("no device " + name);
        return *it;
    }

    FakeBlockTree t;
    std::vector<BlockDevice> devices;
};

TEST_F(MadeUpMachine, CatalogueKnowsEachDevice) {
    std::vector<std::string> names;
    for (const auto& d : devices)
        names.push_back(d.name);
    // Sorted by major:minor; entries without a usable "dev" file are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"ram0", "fd0", "loop0", "loop1", "sda", "sda1",
                                               "sda2", "sda3", "sdb", "sdz", "sr0", "mmcblk0",
                                               "mmcblk0p1", "dm-0"}));

    // These fields come from the sda2 partition call: start 2099200 and 100000000 sectors, which
    // is 51200000000 bytes, with wholeDiskBytes taken from sda.
    const BlockDevice& sda2 = dev("sda2");
    EXPECT_TRUE(sda2.partition);
    EXPECT_EQ(sda2.parent, "sda");
    EXPECT_EQ(sda2.partitionNumber, 2u);
    EXPECT_EQ(sda2.startSector, 2099200u);
    EXPECT_EQ(sda2.sizeBytes, 100000000ull * 512);
    EXPECT_EQ(sda2.wholeDiskBytes, kSdaSectors * 512);
    EXPECT_EQ(sda2.node, t.roots().dev + "/sda2");
    EXPECT_EQ(sda2.major, 8u);
    EXPECT_EQ(sda2.minor, 2u);

    // 2147483648 * 512 = 2^40 bytes, so the size must be held in 64 bits.
    EXPECT_EQ(dev("sdb").sizeBytes, kSdbSectors * 512);  // beyond 32 bits
    EXPECT_EQ(dev("sdb").logicalSectorSize, 4096u);
    EXPECT_EQ(dev("sdb").label, "DATA");
    EXPECT_EQ(dev("sdb").mountPoint, "/data");
    EXPECT_EQ(dev("sdb").fileSystem, "xfs");

    const BlockDevice& card = dev("mmcblk0p1");
    EXPECT_TRUE(card.removable);
    EXPECT_EQ(card.mountPoint, "/media/my card");
    EXPECT_EQ(card.label, "MY CARD");

    EXPECT_TRUE(dev("sr0").optical);
    EXPECT_FALSE(dev("sr0").mediaPresent);
    EXPECT_EQ(dev("sr0").logicalSectorSize, 2048u);
    EXPECT_TRUE(dev("fd0").floppy);
    EXPECT_TRUE(dev("ram0").ramDisk);
    EXPECT_TRUE(dev("loop0").loop);
    EXPECT_FALSE(dev("loop0").mediaPresent);
    EXPECT_EQ(dev("loop1").backingFile, "/images/disk.img");
    EXPECT_TRUE(dev("loop1").mediaPresent);
    EXPECT_EQ(dev("dm-0").slaves, std::vector<std::string>{"sda2"});
    EXPECT_TRUE(dev("dm-0").rootVolume);

    // Garbage in a fact leaves that fact at its default.
    EXPECT_EQ(dev("sdz").sizeBytes, 0u);
    EXPECT_EQ(dev("sdz").logicalSectorSize, 512u);
}

// dm-0 is the root, sda2 is its slave, sda3 is swap and sda is their parent; sda1 and sdb are
// mounted, but not as part of the system.
TEST_F(MadeUpMachine, SystemIsHeldThroughSlavesAndParents) {
    for (const char* name : {"dm-0", "sda2", "sda3", "sda"})
        EXPECT_TRUE(dev(name).holdsSystem) << name;
    for (const char* name : {"sda1", "sdb", "mmcblk0", "mmcblk0p1", "loop1", "sr0"})
        EXPECT_FALSE(dev(name).holdsSystem) << name;
}

TEST_F(MadeUpMachine, LettersAndNumbersFollowTheRules) {
    const DriveMap map = DriveMap::fromCatalogue(devices);
    std::string letters;
    for (const auto& [letter, target] : map.letters())
        letters += std::string(1, letter) + "=" + target.name + " ";
    // A goes only to the floppy and B to nothing; C goes to the root volume dm-0 even though it is
    // last in the catalogue; the rest follow catalogue order, with partitions in place of a
    // partitioned disk, sdb whole, sr0 without a disc, and no letter for loop0 or sdz.
    EXPECT_EQ(letters, "A=fd0 C=dm-0 D=ram0 E=loop1 F=sda1 G=sda2 H=sda3 I=sdb J=sr0 K=mmcblk0p1 ");

    // An empty slot (sdz) keeps its number, as a reader without a card does.
    std::string numbers;
    for (const auto& [number, target] : map.physicalDrives())
        numbers += std::to_string(number) + "=" + target.name + " ";
    // The floppy keeps 0; the other numbers count up from 128 in catalogue order over loop1, sda,
    // sdb, sdz and mmcblk0, while ram0, loop0, sr0 and dm-0 get no number.
    EXPECT_EQ(numbers, "0=fd0 128=loop1 129=sda 130=sdb 131=sdz 132=mmcblk0 ");

    // Lookup ignores case: 'g' is sda2, which starts at 2099200 * 512 bytes and has device number
    // 8:2.
    ASSERT_NE(map.letter('g'), nullptr);
    EXPECT_EQ(map.letter('g')->partitionStart, 2099200ull * 512);
    EXPECT_EQ(map.letter('g')->rdev, makedev(8, 2));
    EXPECT_TRUE(map.letter('g')->holdsSystem);
    EXPECT_EQ(map.letter('B'), nullptr);
    // 133 is one past the last number handed out, 132.
    EXPECT_EQ(map.physical(133), nullptr);
}

TEST_F(MadeUpMachine, LettersRunOutAtZ) {
    std::vector<BlockDevice> many;
    for (unsigned i = 0; i < 40; ++i) {
        BlockDevice d;
        // Names run sda0, sdb1 ... sdn39; the index suffix keeps them unique once the letter wraps
        // after 26.
        d.name = "sd" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i);
        d.major = 8;
        d.minor = i;
        d.sizeBytes = 1 << 20;
        d.mediaPresent = true;
        many.push_back(d);
    }
    const DriveMap map = DriveMap::fromCatalogue(many);
    // Letters go to the first 24 devices in order, so many[23] gets Z and the other 16 get none.
    EXPECT_EQ(map.letters().size(), 24u);  // C to Z
    EXPECT_EQ(map.letter('Z')->name, many[23].name);
}

// Expected answers for one letter, where nullopt means that query must answer nothing.
struct QueryCase {
    char letter;
    std::optional<DiskGeometry> geometry;
    std::optional<PartitionInformation> partition;
    DriveType type;
};

// Arguments follow DiskGeometry's field order: cylinders, media type, tracks per cylinder, sectors
// per track and bytes per sector.
DiskGeometry geo(std::int64_t cylinders, std::uint32_t media, std::uint32_t heads,
                 std::uint32_t spt, std::uint32_t bps) {
    return DiskGeometry{cylinders, media, heads, spt, bps};
}

TEST_F(MadeUpMachine, QueriesAnswerFromTheFacts) {
    const DriveMap map = DriveMap::fromCatalogue(devices);
    // For example, sda's 134217728 sectors leave 10718 over after 8354 cylinders of 16065, so F
    // gets 1 x 1 tracks; sdb's 2^40 bytes in 4096-byte sectors make 268435456 = kSdbSectors / 8;
    // the floppy's 80 x 2 x 18 = 2880 sectors make 1474560 bytes.
    const std::vector<QueryCase> cases = {
        // A partition answers with its whole disk's geometry and its own extent; sizes that
        // are not whole 255 x 63 cylinders are described track by track so none is lost.
        {'F', geo(kSdaSectors, kMediaFixed, 1, 1, 512),
         PartitionInformation{2048 * 512, 2097152ll * 512, 2048, 1}, DriveType::Fixed},
        {'I', geo(kSdbSectors / 8, kMediaFixed, 1, 1, 4096),
         PartitionInformation{0, static_cast<std::int64_t>(kSdbSectors * 512), 0, 0},
         DriveType::Fixed},
        {'K', geo(kCardSectors, kMediaRemovable, 1, 1, 512),
         PartitionInformation{8192 * 512, static_cast<std::int64_t>((kCardSectors - 8192) * 512),
                              8192, 1},
         DriveType::Removable},
        {'A', geo(80, kMediaF3_1Pt44_512, 2, 18, 512), PartitionInformation{0, 1474560, 0, 0},
         DriveType::Removable},
        {'D', geo(131072, kMediaFixed, 1, 1, 512), PartitionInformation{0, 131072ll * 512, 0, 0},
         DriveType::RamDisk},
        {'E', geo(16384, kMediaFixed, 1, 1, 512), PartitionInformation{0, 16384ll * 512, 0, 0},
         DriveType::Fixed},
        // An optical drive without a disc answers nothing.
        {'J', std::nullopt, std::nullopt, DriveType::CdRom},
    };
    // A namespace over the same map answers drive types by root path.
    LinuxDeviceNamespace ns(map);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letter);
        const DriveTarget* target = map.letter(c.letter);
        ASSERT_NE(target, nullptr);
        auto g = driveGeometryOf(*target);
        ASSERT_EQ(g.has_value(), c.geometry.has_value());
        if (g) {
            EXPECT_EQ(g->cylinders, c.geometry->cylinders);
            EXPECT_EQ(g->mediaType, c.geometry->mediaType);
            EXPECT_EQ(g->tracksPerCylinder, c.geometry->tracksPerCylinder);
            EXPECT_EQ(g->sectorsPerTrack, c.geometry->sectorsPerTrack);
            EXPECT_EQ(g->bytesPerSector, c.geometry->bytesPerSector);
        }
        // No drive here is an optical drive with a disc, so none may give a CD geometry.
        EXPECT_FALSE(cdromGeometryOf(*target).has_value());
        auto p = partitionInfoOf(*target);
        ASSERT_EQ(p.has_value(), c.partition.has_value());
        if (p) {
            EXPECT_EQ(p->startingOffset, c.partition->startingOffset);
            EXPECT_EQ(p->partitionLength, c.partition->partitionLength);
            EXPECT_EQ(p->partitionNumber, c.partition->partitionNumber);
        }
        EXPECT_EQ(ns.driveType(std::string(1, c.letter) + ":\\"), c.type);
    }
    // Z has no drive; "c:" in lower case without the backslash still names C, while anything after
    // the root, or an empty name, finds no root.
    EXPECT_EQ(ns.driveType("Z:\\"), DriveType::NoRootDir);
    EXPECT_EQ(ns.driveType("c:"), DriveType::Fixed);
    EXPECT_EQ(ns.driveType("C:\\x"), DriveType::NoRootDir);
    EXPECT_EQ(ns.driveType(""), DriveType::NoRootDir);
}

// 700 MiB is 358400 sectors of 2048 bytes; 64 x 32 = 2048 sectors per cylinder, so 358400 / 2048 =
// 175 cylinders; the disk geometry query refuses an optical target.
TEST(OpticalQueries, DiscAnswersCdGeometryOnly) {
    DriveTarget cd;
    cd.media = MediaClass::Optical;
    cd.mediaPresent = true;
    cd.sizeBytes = 700ull << 20;
    cd.wholeDiskBytes = cd.sizeBytes;
    cd.sectorSize = 2048;
    EXPECT_FALSE(driveGeometryOf(cd).has_value());
    auto g = cdromGeometryOf(cd);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->cylinders, 175);
    EXPECT_EQ(g->tracksPerCylinder, 64u);
    EXPECT_EQ(g->sectorsPerTrack, 32u);
    EXPECT_EQ(g->bytesPerSector, 2048u);

    // A small disc (a 2 MB image) keeps its size instead of coming out as no cylinder at all.
    cd.sizeBytes = cd.wholeDiskBytes = 2u << 20;
    g = cdromGeometryOf(cd);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(static_cast<std::uint64_t>(g->cylinders) * g->tracksPerCylinder * g->sectorsPerTrack,
              1024u);
}

TEST_F(MadeUpMachine, NodesThatAreNotTheMappedDeviceAreNotOpened) {
    // The made-up nodes are plain files, not the block devices the map recorded.
    LinuxDeviceNamespace ns(DriveMap::fromCatalogue(devices));
    // Captures stderr to check that the refusal says the node at sda1's path is no longer the
    // device.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ns.open("\\\\.\\F:", OpenAccess::Read), nullptr);
    // PhysicalDrive1 is number 129, which is sda; it is refused even for a handle that only
    // queries.
    EXPECT_EQ(ns.open("\\\\.\\PhysicalDrive1", OpenAccess::QueryOnly), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(t.roots().dev + "/sda1 is no longer"), std::string::npos) << err;
}

// Letters are upper-cased and PhysicalDriveN becomes 128 + N, in any case; the prefix must be
// exactly backslash-backslash-dot-backslash, with nothing after the colon and a non-negative
// number that is in range.
TEST(DeviceNames, ParseLettersAndPhysicalDrives) {
    struct Case {
        const char* name;
        bool valid;
        bool isLetter;
        char letter;
        int number;
    };
    const Case cases[] = {
        {"\\\\.\\C:", true, true, 'C', 0},
        {"\\\\.\\a:", true, true, 'A', 0},
        {"\\\\.\\PhysicalDrive0", true, false, 0, 128},
        {"\\\\.\\physicaldrive2", true, false, 0, 130},
        {"\\\\.\\C:\\", false, false, 0, 0},
        {"C:", false, false, 0, 0},
        {"\\\\.\\CC:", false, false, 0, 0},
        {"\\\\.\\PhysicalDrive", false, false, 0, 0},
        {"\\\\.\\PhysicalDrive-1", false, false, 0, 0},
        {"\\\\.\\PhysicalDrive99999999999", false, false, 0, 0},
        {"//./C:", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = parseDeviceName(c.name);
        ASSERT_EQ(d.has_value(), c.valid);
        if (!d)
            continue;
        EXPECT_EQ(d->isLetter, c.isLetter);
        EXPECT_EQ(d->letter, c.letter);
        EXPECT_EQ(d->number, c.number);
    }
}

}  // namespace

// 16065 = 255 x 63, so 160650 sectors is 10 whole cylinders with 255 heads, while 160651 is not a
// whole number of cylinders and must use 1 head; 2048 and 1 sector cover small media.
TEST(DriveGeometryAnswer, CylindersTimesHeadsTimesSectorsIsTheWholeMedium) {
    // Whole 255 x 63 cylinders keep the classic translation; any other size is described so
    // that the product still counts every sector (a 1 MB card must not come out as 0).
    const struct {
        std::uint64_t sectors;
        std::uint32_t heads;
    } cases[] = {{16065ull * 10, 255}, {16065ull * 10 + 1, 1}, {2048, 1}, {1, 1}};
    for (const auto& c : cases) {
        DriveTarget t;
        t.mediaPresent = true;
        // Only the size and the medium are set; every other field keeps its default.
        t.sizeBytes = c.sectors * 512;
        auto g = driveGeometryOf(t);
        ASSERT_TRUE(g.has_value());
        EXPECT_EQ(g->tracksPerCylinder, c.heads) << c.sectors;
        EXPECT_EQ(
            static_cast<std::uint64_t>(g->cylinders) * g->tracksPerCylinder * g->sectorsPerTrack,
            c.sectors);
    }
}
