// The removable volumes the wiping program offers, over a made-up machine: a USB stick that is
// also bind-mounted twice, an SD reader, a built-in eMMC, a fixed disk, a CD, a floppy, a USB
// disk the system was started from, an unmounted card; the file-system names read from real boot
// sectors; and the device table that replaces the machine in tests.

#include "platform/devices/RemovableVolumes.h"
#include "platform/devices/DeviceTable.h"
#include "platform/devices/VolumeLabel.h"
#include "support/BuildFixture.h"
#include "support/FakeBlockTree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <sstream>

using namespace platform;

namespace {

// Boot sectors of each file system, made once per build.
const testsupport::BuiltFixture& volumes() {
    // The static builds the images at most once per test process, so every case that asks for them
    // shares one directory; the FAT32 image gets the label STICK, which the stick case expects to
    // read back.
    static const testsupport::BuiltFixture fixture = testsupport::toolFixture(
        "boot-sectors", {{"truncate", "-s", "2M", "{dir}/fat12.img"},
                         {"mkfs.fat", "-F", "12", "{dir}/fat12.img"},
                         {"truncate", "-s", "16M", "{dir}/fat16.img"},
                         {"mkfs.fat", "-F", "16", "{dir}/fat16.img"},
                         {"truncate", "-s", "40M", "{dir}/fat32.img"},
                         {"mkfs.fat", "-F", "32", "-n", "STICK", "{dir}/fat32.img"},
                         {"truncate", "-s", "8M", "{dir}/ntfs.img"},
                         {"mkntfs", "-F", "-q", "-f", "{dir}/ntfs.img"}});
    return fixture;
}

// A macro rather than a function because GTEST_SKIP and ASSERT_TRUE return only from the function
// they sit in, which must be the test body; a missing tool skips the case, while any other build
// error fails it.
#define NEED_VOLUMES()                                                           \
    do {                                                                         \
        if (volumes().missing)                                                   \
            GTEST_SKIP() << volumes().error.toStdString();                       \
        ASSERT_TRUE(volumes().error.isEmpty()) << volumes().error.toStdString(); \
    } while (false)

// Sets TEMBRIX_DEVICE_TABLE for one case and restores what was there.
class ScopedTable {
public:
    // qgetenv gives an empty value both when the variable is unset and when it is set empty, so
    // had_ records which of the two to restore.
    explicit ScopedTable(const QString& path) : old_(qgetenv(kDeviceTableVariable)) {
        had_ = qEnvironmentVariableIsSet(kDeviceTableVariable);
        qputenv(kDeviceTableVariable, QFile::encodeName(path));
    }
    // Restores the variable so that later cases in the same process scan the fake machine again
    // and not the table.
    ~ScopedTable() {
        if (had_)
            qputenv(kDeviceTableVariable, old_);
        else
            qunsetenv(kDeviceTableVariable);
    }
    // A copy would restore the variable twice, the second time over whatever the first copy put
    // back.
    ScopedTable(const ScopedTable&) = delete;
    ScopedTable& operator=(const ScopedTable&) = delete;

private:
    QByteArray old_;
    bool had_ = false;
};

// A fake machine whose mount table and block devices are chosen so that each kind of volume is
// either kept or left out by the scan.
class RemovableMachine : public ::testing::Test {
protected:
    void SetUp() override {
        // The fourth argument is absent here, and this disk's mounted partition at /home is left
        // out of every list below.
        t.disk("sda", "8:0", 134217728);
        t.partition("sda", "sda1", "8:1", 1, 2048, 100000000);
        // A USB stick whose node holds a real FAT32 boot sector.
        t.disk("sdb", "8:16", 81920, 1);
        t.partition("sdb", "sdb1", "8:17", 1, 2048, 79872);
        // A USB disk the system runs from: its second partition is a data volume.
        t.disk("sdc", "8:32", 62914560, 1);
        t.partition("sdc", "sdc1", "8:33", 1, 2048, 40000000);
        t.partition("sdc", "sdc2", "8:34", 2, 40002048, 20000000);
        // An SD reader (the slot says fixed), a built-in eMMC and an unmounted card.
        t.disk("mmcblk0", "179:0", 31116288, 0);
        t.partition("mmcblk0", "mmcblk0p1", "179:1", 1, 8192, 31108096);
        // It has the same 0 as the SD reader, yet its partition mounted at /data is left out, so
        // the device type decides for this one, not the flag.
        t.disk("mmcblk1", "179:8", 61071360, 0);
        t.file("sys/block/mmcblk1/device/type", "MMC\n");
        t.partition("mmcblk1", "mmcblk1p1", "179:9", 1, 8192, 61063168);
        // Marked like the USB stick but absent from the mount table, so the unmounted card is not
        // listed.
        t.disk("sdd", "8:48", 31116288, 1);
        t.partition("sdd", "sdd1", "8:49", 1, 8192, 31108096);
        t.disk("sr0", "11:0", 1000000, 1, 2048);
        t.file("sys/block/sr0/device/type", "5\n");
        t.disk("fd0", "2:0", 2880, 1);
        // Mounted at /mnt/loop with a FAT type, yet left out of the expected list.
        t.disk("loop0", "7:0", 16384);
        // The \x20 in the link name and the \040 in mountinfo both stand for a space; the expected
        // label and mount point read "My Card".
        t.link("dev/disk/by-label/STICK", "../../sdb1");
        t.link("dev/disk/by-label/My\\x20Card", "../../mmcblk0p1");
        // sdb1 appears three times: the DCIM folder at /srv/photos, then the whole volume at
        // /media/anna/STICK and at /mnt/again; the list keeps only /media/anna/STICK. sdc1 holds
        // /, which marks both sdc partitions as the system disk.
        t.file("proc/self/mountinfo",
               "22 1 8:33 / / rw - ext4 /dev/sdc1 rw\n"
               "23 22 8:1 / /home rw - ext4 /dev/sda1 rw\n"
               "30 22 8:17 /DCIM /srv/photos rw - vfat /dev/sdb1 rw\n"
               "31 22 8:17 / /media/anna/STICK rw - vfat /dev/sdb1 rw\n"
               "32 22 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n"
               "33 22 179:1 / /media/anna/My\\040Card rw - vfat /dev/mmcblk0p1 rw\n"
               "34 22 179:9 / /data rw - ext4 /dev/mmcblk1p1 rw\n"
               "35 22 11:0 / /media/anna/CDROM ro - iso9660 /dev/sr0 ro\n"
               "36 22 2:0 / /media/floppy rw - msdos /dev/fd0 rw\n"
               "37 22 8:34 / /media/anna/DATA rw - exfat /dev/sdc2 rw\n"
               "38 22 7:0 / /mnt/loop rw - vfat /dev/loop0 rw\n");
    }

    // Each call rescans, so a case may rewrite the fake tree before calling it.
    std::vector<RemovableVolume> scan() {
        return RemovableVolumes::fromCatalogue(scanBlockDevices(t.roots())).volumes();
    }

    FakeBlockTree t;
};

TEST_F(RemovableMachine, ListsMountedRemovableVolumesOnceWithTheirFacts) {
    NEED_VOLUMES();
    // The sdb1 node becomes a link to the built FAT32 image, so the file system name and label
    // come from a real boot sector.
    QFile::remove(QString::fromStdString(t.path("dev/sdb1")));
    t.link("dev/sdb1", volumes().file("fat32.img").toStdString());

    // The expected order by major:minor is 2:0, 8:17, 8:33, 8:34, 179:1.
    const auto list = scan();
    struct Expected {
        std::string source, mountPoint, fileSystem, label;
        bool systemDisk;
    };
    // In major:minor order; the fixed disk, the eMMC, the CD, the loop device and the
    // unmounted card are left out, and the stick shows once, at its whole mount.
    const std::vector<Expected> expected = {
        {"dev/fd0", "/media/floppy", "FAT", "", false},
        {"dev/sdb1", "/media/anna/STICK", "FAT32", "STICK", false},
        {"dev/sdc1", "/", "ext4", "", true},
        {"dev/sdc2", "/media/anna/DATA", "exFAT", "", true},
        {"dev/mmcblk0p1", "/media/anna/My Card", "FAT", "My Card", false},
    };
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].source);
        EXPECT_EQ(list[i].source, t.path(expected[i].source));
        EXPECT_EQ(list[i].mountPoint, expected[i].mountPoint);
        EXPECT_EQ(list[i].fileSystem, expected[i].fileSystem);
        EXPECT_EQ(list[i].label, expected[i].label);
        EXPECT_EQ(list[i].systemDisk, expected[i].systemDisk);
    }
    // With a label the name is the label; without one, "Removable Disk"; both are followed by the
    // mount point in brackets.
    EXPECT_EQ(list[1].displayName(), "STICK (/media/anna/STICK)");
    EXPECT_EQ(list[0].displayName(), "Removable Disk (/media/floppy)");
}

TEST_F(RemovableMachine, BindMountOfAFolderStandsInOnlyWhileTheVolumeIsNotMounted) {
    // With no mount of the whole volume left, the folder mount stands in as the mount point.
    t.file("proc/self/mountinfo", "30 22 8:17 /DCIM /srv/photos rw - vfat /dev/sdb1 rw\n");
    const auto list = scan();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].mountPoint, "/srv/photos");
}

// Matching goes by whole path components: /media/anna/STICKY is not under /media/anna/STICK and
// falls back to /, the system disk.
TEST_F(RemovableMachine, VolumeOfAPathIsTheDeepestMountAbove) {
    const RemovableVolumes table = RemovableVolumes::fromCatalogue(scanBlockDevices(t.roots()));
    const struct {
        std::string path, mountPoint;
    } cases[] = {
        {"/media/anna/STICK", "/media/anna/STICK"},
        {"/media/anna/STICK/DCIM/a.jpg", "/media/anna/STICK"},
        {"/media/anna/STICKY/a.jpg", "/"},
        {"/media/anna/DATA/x", "/media/anna/DATA"},
        {"/home/anna", "/"},
    };
    for (const auto& c : cases) {
        const RemovableVolume* v = table.volumeOf(c.path);
        ASSERT_NE(v, nullptr) << c.path;
        EXPECT_EQ(v->mountPoint, c.mountPoint) << c.path;
    }
    // A mount point written with a trailing slash is kept without it; with only the stick mounted,
    // /home/anna lies under no listed volume and gets nullptr.
    t.file("proc/self/mountinfo", "31 22 8:17 / /media/anna/STICK/ rw - vfat /dev/sdb1 rw\n");
    const RemovableVolumes one = RemovableVolumes::fromCatalogue(scanBlockDevices(t.roots()));
    EXPECT_EQ(one.volumeOf("/home/anna"), nullptr);
    ASSERT_NE(one.volumeOf("/media/anna/STICK/x"), nullptr);
    EXPECT_EQ(one.volumes()[0].mountPoint, "/media/anna/STICK");
}

// The table replaces the fake tree entirely: fat16.img is not mounted and /dev/null is refused
// with a message on err, so nothing is listed.
TEST_F(RemovableMachine, DeviceTableReplacesTheMachine) {
    NEED_VOLUMES();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile table(dir.filePath("devices.ini"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    // An image file that is not mounted, and a character device the table refuses.
    table.write(("[E]\npath=" + volumes().file("fat16.img").toUtf8() +
                 "\nmedia=removable\n[F]\npath=/dev/null\nmedia=removable\n"));
    table.close();
    ScopedTable scoped(table.fileName());
    std::ostringstream err;
    EXPECT_TRUE(RemovableVolumes::scan(t.roots(), err).volumes().empty());
    EXPECT_NE(err.str().find("neither a regular file nor a loop device"), std::string::npos)
        << err.str();
}

// Entries with the same fileDevice and inode count as one volume, the first in letter order: G
// repeats D and is dropped, so D keeps its label L1.
TEST(RemovableTable, MountedRemovableEntriesOnceEach) {
    auto entry = [](const std::string& path, MediaClass media, const std::string& mount,
                    std::uint64_t inode) {
        DriveTarget target;
        target.path = path;
        target.imageFile = true;
        target.fileDevice = 1;
        target.inode = inode;
        target.media = media;
        target.mountPoint = mount;
        target.label = "L" + std::to_string(inode);
        return target;
    };
    DriveMap map;
    map.setLetter('D', entry("/img/a.img", MediaClass::Removable, "/mnt/a", 1));
    map.setLetter('E', entry("/img/b.img", MediaClass::Fixed, "/mnt/b", 2));
    map.setLetter('F', entry("/img/c.img", MediaClass::Removable, "", 3));
    map.setLetter('G', entry("/img/a-again.img", MediaClass::Removable, "/mnt/a2", 1));
    map.setLetter('H', entry("/img/d.img", MediaClass::Floppy, "/mnt/a/", 4));
    map.setLetter('I', entry("/img/e.img", MediaClass::Optical, "/mnt/e", 5));
    map.setLetter('J', entry("/img/f.img", MediaClass::Removable, "/mnt/f/", 6));
    const auto list = RemovableVolumes::fromDriveMap(map).volumes();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].source, "/img/a.img");
    EXPECT_EQ(list[0].label, "L1");
    EXPECT_EQ(list[1].source, "/img/f.img");
    EXPECT_EQ(list[1].mountPoint, "/mnt/f");
}

// FAT12 and FAT16 both read as "FAT"; only FAT32 is named apart, and an unreadable path gives an
// empty name.
TEST(FileSystemName, ReadFromTheBootSector) {
    NEED_VOLUMES();
    const struct {
        const char* image;
        const char* name;
    } cases[] = {
        {"fat12.img", "FAT"}, {"fat16.img", "FAT"}, {"fat32.img", "FAT32"}, {"ntfs.img", "NTFS"}};
    for (const auto& c : cases)
        EXPECT_EQ(probeFileSystemName(volumes().file(c.image).toStdString()), c.name) << c.image;
    EXPECT_EQ(probeFileSystemName("/nonexistent/image"), "");
}

// The version refines vfat to FAT32; fuseblk names no file system and gives an empty name, while a
// FUSE type such as fuse.fusefat maps by its helper's name.
TEST(FileSystemName, OfTheMountedType) {
    const struct {
        const char *type, *version, *name;
    } cases[] = {{"vfat", "", "FAT"},
                 {"vfat", "FAT32", "FAT32"},
                 {"msdos", "", "FAT"},
                 {"ntfs3", "", "NTFS"},
                 {"ntfs", "", "NTFS"},
                 {"exfat", "", "exFAT"},
                 {"fuseblk", "", ""},
                 {"ext4", "", "ext4"},
                 {"iso9660", "", "CDFS"},
                 {"fuse.fusefat", "", "FAT"},
                 {"", "", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(fileSystemNameOfType(c.type, c.version), c.name) << c.type;
}

}  // namespace
