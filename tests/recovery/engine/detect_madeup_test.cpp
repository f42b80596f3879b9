// The device list over a made-up machine: its /sys, /proc and /dev are files in a temporary
// folder, the drive map is built from them, and the list is detected through the sector-access
// units exactly as on a real machine (only opening the nodes is left out: the handles answer
// from the facts the map collected).

#include "platform/devices/DriveMap.h"
#include "platform/devices/LinuxDeviceNamespace.h"
#include "platform/devices/LinuxRawHandle.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/devices.h"
#include "recovery/engine/pdiskio.h"
#include "support/FakeBlockTree.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

class FactsNamespace : public DeviceNamespace {
public:
    explicit FactsNamespace(DriveMap map) : names_(std::move(map)) {}
    std::unique_ptr<RawHandle> open(const std::string& name, OpenAccess) override {
        const DriveTarget* target = names_.find(name);
        if (target == nullptr)
            return nullptr;
        return std::make_unique<LinuxRawHandle>(*target, -1, false, false);
    }
    DriveType driveType(const std::string& root) override { return names_.driveType(root); }

private:
    LinuxDeviceNamespace names_;
};

}  // namespace

TEST(DetectOnAMadeUpMachine, TwoFixedDisksAndACardReader) {
    FakeBlockTree t;
    // sda: the system disk, root on its second partition.
    t.disk("sda", "8:0", 500118192);
    t.partition("sda", "sda1", "8:1", 1, 2048, 1048576);
    t.partition("sda", "sda2", "8:2", 2, 1050624, 499067568);
    // sdb: a second fixed disk without partitions, 4096-byte sectors.
    t.disk("sdb", "8:16", 1953525168, 0, 4096);
    // sdc: a card reader holding an 8 GB card with one partition.
    t.disk("sdc", "8:32", 15523840, 1);
    t.partition("sdc", "sdc1", "8:33", 1, 8192, 15515648);
    // sr0: an optical drive without a disc.
    t.disk("sr0", "11:0", 0, 1, 2048);
    t.file("sys/block/sr0/device/type", "5\n");
    t.file("proc/self/mountinfo", "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n");
    t.file("proc/swaps", "Filename\tType\tSize\tUsed\tPriority\n");

    FactsNamespace ns(DriveMap::fromCatalogue(scanBlockDevices(t.roots())));
    ScopedDeviceNamespace scope(ns);
    LdiskioInitialize();
    PdiskioInitialize();

    TDeviceList list;
    list.detect();

    const struct {
        TAccessKind access;
        TMediaKind media;
        int number;
        int kindIndex;
        std::uint32_t sectorSize;
        std::uint64_t sectors;
        const char* name;
    } expected[] = {
        // Letters: C the root volume, then partitions, partitionless disks and optical drives
        // in device order. A letter's size is its partition length in sectors.
        {TAccessKind::DriveLetter, TMediaKind::Fixed, 3, 0, 512, 499067568,
         "Windows drive C:   (237.97 GB)"},
        {TAccessKind::DriveLetter, TMediaKind::Fixed, 4, 0, 512, 1048576,
         "Windows drive D:   (512.00 MB)"},
        {TAccessKind::DriveLetter, TMediaKind::Fixed, 5, 0, 4096, 1953525168 / 8,
         "Windows drive E:   (931.51 GB)"},
        {TAccessKind::DriveLetter, TMediaKind::Removable, 6, 0, 512, 15515648,
         "Windows drive F:   (7.40 GB)"},
        // The empty optical drive G: is not listed. Physical drives follow, each media kind
        // numbered on its own.
        {TAccessKind::PhysicalDrive, TMediaKind::Fixed, 128, 1, 512, 500118192,
         "fixed disk #1   (238.47 GB)"},
        {TAccessKind::PhysicalDrive, TMediaKind::Fixed, 129, 2, 4096, 1953525168 / 8,
         "fixed disk #2   (931.51 GB)"},
        {TAccessKind::PhysicalDrive, TMediaKind::Removable, 130, 1, 512, 15523840,
         "removable disk #1   (7.40 GB)"},
        {TAccessKind::ImageFile, TMediaKind::Removable, -1, 0, 512, 0, "Media Image File..."},
    };
    ASSERT_EQ(list.count(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < list.count(); ++i) {
        SCOPED_TRACE(i);
        const TDevice* d = list.getDevice(i);
        EXPECT_EQ(d->accessKind, expected[i].access);
        EXPECT_EQ(d->mediaKind, expected[i].media);
        EXPECT_EQ(d->driveNumber, expected[i].number);
        EXPECT_EQ(d->kindIndex, expected[i].kindIndex);
        EXPECT_EQ(d->bytesPerSector, expected[i].sectorSize);
        EXPECT_EQ(d->totalSec, expected[i].sectors);
        EXPECT_EQ(d->name, QString(expected[i].name));
    }
    LdiskioFinalize();
    PdiskioFinalize();
}
