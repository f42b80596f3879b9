/*
 * Tests device discovery: TDeviceList::detect walks the fake namespace's drive letters and
 * physical drives and ends with an image-file entry. Each resulting TDevice is checked for access
 * kind, media kind, number, per-kind index, sector count and display name. The fixture finalises
 * and reinitialises LDISKIO and PDISKIO before each test and finalises them afterwards, so each
 * test starts them fresh.
 */
#include "recovery/engine/devices.h"

#include "platform/testing/FakeDeviceNamespace.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/pdiskio.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Builds a fake drive whose geometry is cylinders × heads × sectors of the given sector size.
FakeDrive disk(std::uint32_t mediaType, std::int64_t cylinders, std::uint32_t heads,
               std::uint32_t sectors, std::uint32_t bytesPerSector = 512) {
    FakeDrive d;
    d.geometry = DiskGeometry{cylinders, mediaType, heads, sectors, bytesPerSector};
    return d;
}

class DeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        LdiskioFinalize();
        PdiskioFinalize();
        LdiskioInitialize();
        PdiskioInitialize();
    }
    void TearDown() override {
        LdiskioFinalize();
        PdiskioFinalize();
    }
    FakeDeviceNamespace ns;
    ScopedDeviceNamespace scope{ns};
};

}  // namespace

TEST_F(DeviceListTest, LettersThenPhysicalDrivesThenTheImage) {
    // C: a fixed volume of exactly 1 GiB, counted to its last sector.
    FakeDrive c = disk(kMediaFixed, 10000, 255, 63);
    // C:'s size comes from the second partition value: 1073741824 / 512 = 2097152 sectors, far
    // fewer than the 10000 × 255 × 63 of its geometry.
    c.partition = PartitionInformation{1048576, 1073741824, 2048, 1};
    ns.add("\\\\.\\C:", c);
    ns.setDriveType('C', DriveType::Fixed);
    // D: a CD drive without a disc is not listed.
    FakeDrive d;
    d.mediaPresent = false;
    ns.add("\\\\.\\D:", d);
    ns.setDriveType('D', DriveType::CdRom);
    // E: a card in a reader.
    FakeDrive e = disk(kMediaRemovable, 243, 255, 63);
    ns.add("\\\\.\\E:", e);
    ns.setDriveType('E', DriveType::Removable);
    // Two fixed disks and a card reader as physical drives.
    ns.add("\\\\.\\PhysicalDrive0", disk(kMediaFixed, 1000, 255, 63));
    ns.add("\\\\.\\PhysicalDrive1", disk(kMediaFixed, 1024, 64, 32));  // exactly 1 GiB
    ns.add("\\\\.\\PhysicalDrive2", disk(kMediaRemovable, 1023, 64, 32));

    TDeviceList list;
    list.detect();
    ASSERT_EQ(list.count(), 6);

    // Letters are numbered from A = 1 and physical drives from 128. kindIndex counts fixed and
    // removable physical drives separately, starting at 1. Sizes use binary units: 1000 × 255 × 63
    // sectors of 512 bytes is 7.66 GiB, and 1023 × 64 × 32 sectors fall just under 1 GiB, so they
    // show as 1023.00 MB.
    const struct {
        TAccessKind access;
        TMediaKind media;
        int number;
        int kindIndex;
        std::uint64_t sectors;
        const char* name;
    } expected[] = {
        {TAccessKind::DriveLetter, TMediaKind::Fixed, 3, 0, 2097152,
         "Windows drive C:   (1.00 GB)"},
        {TAccessKind::DriveLetter, TMediaKind::Removable, 5, 0, 243ull * 255 * 63,
         "Windows drive E:   (1.86 GB)"},
        {TAccessKind::PhysicalDrive, TMediaKind::Fixed, 128, 1, 16065000,
         "fixed disk #1   (7.66 GB)"},
        {TAccessKind::PhysicalDrive, TMediaKind::Fixed, 129, 2, 2097152,
         "fixed disk #2   (1.00 GB)"},
        {TAccessKind::PhysicalDrive, TMediaKind::Removable, 130, 1, 1023ull * 64 * 32,
         "removable disk #1   (1023.00 MB)"},
        {TAccessKind::ImageFile, TMediaKind::Removable, -1, 0, 0, "Media Image File..."},
    };
    for (int i = 0; i < list.count(); ++i) {
        const TDevice* dev = list.getDevice(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(dev->accessKind, expected[i].access);
        EXPECT_EQ(dev->mediaKind, expected[i].media);
        EXPECT_EQ(dev->driveNumber, expected[i].number);
        EXPECT_EQ(dev->kindIndex, expected[i].kindIndex);
        EXPECT_EQ(dev->totalSec, expected[i].sectors);
        EXPECT_EQ(dev->name, QString(expected[i].name));
    }
    // Physical drives other than floppies carry a partition table; letters and the image not.
    EXPECT_EQ(list.getDevice(0)->partitionTable, 0);
    EXPECT_NE(list.getDevice(2)->partitionTable, 0);
    EXPECT_EQ(list.getDevice(1)->flags & 1, 1);
    EXPECT_EQ(list.getDevice(5)->bytesPerSector, 512u);
    // With false, describe gives the name without its size suffix.
    EXPECT_EQ(list.describe(2, false), "fixed disk #1");

    list.clear();
    EXPECT_EQ(list.count(), 0);
    // After clear, an index past the end returns nullptr.
    EXPECT_EQ(list.getDevice(0), nullptr);
}

TEST_F(DeviceListTest, FloppyHasNoPartitionTableAndMissingSizesGetDefaults) {
    ns.add("\\\\.\\A:", disk(kMediaF3_1Pt44_512, 80, 2, 18));
    // Zero cylinders and a zero sector size force the defaults checked below.
    ns.add("\\\\.\\PhysicalDrive0", disk(kMediaFixed, 0, 255, 63, 0));

    TDeviceList list;
    list.detect();
    // A: is reached both as a letter (when its root type is known) and as physical drive 0.
    const TDevice* floppy = nullptr;
    const TDevice* fixed = nullptr;
    for (int i = 0; i < list.count(); ++i) {
        const TDevice* dev = list.getDevice(i);
        if (dev->accessKind != TAccessKind::PhysicalDrive)
            continue;
        // The floppy is physical number 0, numbered apart from the fixed disks, which start at
        // 128.
        if (dev->driveNumber == 0)
            floppy = dev;
        if (dev->driveNumber == 128)
            fixed = dev;
    }
    ASSERT_NE(floppy, nullptr);
    EXPECT_EQ(floppy->mediaKind, TMediaKind::Floppy);
    EXPECT_EQ(floppy->partitionTable, 0);
    // 80 × 2 × 18 = 2880 sectors; the name is matched only by prefix, up to "1.4".
    EXPECT_EQ(floppy->totalSec, 2880u);
    EXPECT_TRUE(floppy->name.startsWith("floppy disk #1   (1.4")) << floppy->name.toStdString();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->totalSec, 358400u);
    EXPECT_EQ(fixed->bytesPerSector, 512u);
}
