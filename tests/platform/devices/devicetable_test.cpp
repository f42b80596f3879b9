// The device table (image files and loop devices standing in for drives) and reads of image
// files through the Linux namespace.

#include "platform/devices/DeviceTable.h"
#include "platform/devices/LinuxDeviceNamespace.h"
#include "support/FakeBlockTree.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;

namespace {

// Gives the same pseudo-random bytes on each call, so a read from the wrong offset shows; each
// byte is bits 16 to 23 of a linear congruential state.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

// The truncation makes a rewrite replace the old contents rather than overlay them.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class DeviceTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        image = dir.path().toStdString() + "/card.img";
        bytes = pattern(kImageSize);
        writeFile(image, bytes);
    }

    // Relative paths in the table resolve against the test's temporary folder, and every complaint
    // goes to `err`.
    DriveMap parse(const std::string& text) {
        return parseDeviceTable(text, dir.path().toStdString(), "test.ini", err);
    }

    // 1048576 + 1536 + 100 = 1050212 bytes, which is a multiple of neither 512 nor 2048, so reads
    // near the end come back short.
    static constexpr std::size_t kImageSize = 1024 * 1024 + 3 * 512 + 100;
    QTemporaryDir dir;
    std::string image;
    std::vector<std::uint8_t> bytes;
    std::ostringstream err;
};

TEST_F(DeviceTableTest, AcceptsImagesAndRefusesEverythingElse) {
    const std::string folder = dir.path().toStdString();
    // Only [d], upper-cased to D, and [PhysicalDrive128] survive; PATH shows that keys ignore
    // case; each other section is refused in its own way, and the later [D] repeats the first.
    const DriveMap map = parse(
        "; test drives\n"
        "[d]\npath=card.img\nmedia=Removable\nsectorSize=2048\n"
        "[PhysicalDrive128]\nPATH=" +
        image +
        "\n"
        "[E]\npath=/dev/null\n"
        "[F]\npath=" +
        folder +
        "\n"
        "[G]\npath=" +
        folder +
        "/missing.img\n"
        "[H]\npath=card.img\nmedia=tape\n"
        "[I]\npath=card.img\nsectorSize=1000\n"
        "[J]\npath=card.img\nsize=12\n"
        "[K]\nmedia=fixed\n"
        "[PhysicalDrive5]\npath=card.img\n"
        "[D]\npath=card.img\n"
        "stray line\n");

    // Refused entries are left out and do not stop the rest of the table.
    ASSERT_EQ(map.letters().size(), 1u);
    const DriveTarget* d = map.letter('D');
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->imageFile);
    EXPECT_EQ(d->path, folder + "/card.img");
    EXPECT_EQ(d->media, MediaClass::Removable);
    EXPECT_EQ(d->sectorSize, 2048u);
    EXPECT_EQ(d->sizeBytes, kImageSize);
    ASSERT_EQ(map.physicalDrives().size(), 1u);
    ASSERT_NE(map.physical(128), nullptr);
    // With no media or sectorSize key, an entry gets Fixed and 512.
    EXPECT_EQ(map.physical(128)->media, MediaClass::Fixed);
    EXPECT_EQ(map.physical(128)->sectorSize, 512u);

    const std::string log = err.str();
    // The stray line is counted from the comment line at the top of the table text.
    for (const char* expected : {
             "[E]: path=/dev/null is neither a regular file nor a loop device; entry left out",
             "[F]: path=",
             "[G]: path=",
             "missing.img cannot be examined",
             "[H]: unknown media \"tape\"",
             "[I]: bad sectorSize \"1000\"",
             "[J]: unknown key \"size\"",
             "[K]: no path",
             "[PhysicalDrive5]: unknown section",
             "[D]: section given twice",
             "line 29: not a key=value line",
         })
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
}

// A table named by the variable replaces the scan entirely; a table that cannot be read gives an
// empty map and a message, not the machine's disks; unsetting the variable brings the scan back.
TEST_F(DeviceTableTest, VariableReplacesTheMachinesDisks) {
    FakeBlockTree machine;
    machine.disk("sda", "8:0", 1 << 20);
    machine.file("proc/self/mountinfo", "1 0 8:0 / / rw - ext4 /dev/sda rw\n");
    const std::string table = dir.path().toStdString() + "/table.ini";
    // card.img resolves to the image beside the table.
    std::ofstream(table) << "[E]\npath=card.img\n";

    ::setenv(kDeviceTableVariable, table.c_str(), 1);
    DriveMap fromTable = buildDriveMap(machine.roots(), err);
    ::setenv(kDeviceTableVariable, (table + ".missing").c_str(), 1);
    DriveMap fromMissing = buildDriveMap(machine.roots(), err);
    ::unsetenv(kDeviceTableVariable);
    DriveMap fromMachine = buildDriveMap(machine.roots(), err);

    ASSERT_EQ(fromTable.letters().size(), 1u);
    EXPECT_NE(fromTable.letter('E'), nullptr);
    EXPECT_TRUE(fromTable.physicalDrives().empty());
    EXPECT_TRUE(fromMissing.letters().empty());
    EXPECT_TRUE(fromMissing.physicalDrives().empty());
    EXPECT_NE(err.str().find("table.ini.missing\" (TEMBRIX_DEVICE_TABLE) cannot be read"),
              std::string::npos)
        << err.str();
    // sda, mounted on /, takes C.
    ASSERT_NE(fromMachine.letter('C'), nullptr);
    EXPECT_EQ(fromMachine.letter('C')->name, "sda");
}

TEST_F(DeviceTableTest, ReadsAnyRangeOfAnImage) {
    LinuxDeviceNamespace ns(
        parse("[D]\npath=card.img\nsectorSize=2048\n"
              "[PhysicalDrive128]\npath=card.img\n"));
    // Each access mode goes through a different name: ReadUnbuffered through D with 2048-byte
    // sectors, and Read through PhysicalDrive0, which is number 128.
    for (OpenAccess access : {OpenAccess::ReadUnbuffered, OpenAccess::Read}) {
        auto handle =
            ns.open(access == OpenAccess::Read ? "\\\\.\\PhysicalDrive0" : "\\\\.\\d:", access);
        ASSERT_NE(handle, nullptr);
        struct Case {
            std::uint64_t offset;
            std::size_t length;
            std::size_t misalign;  // of the destination
            std::size_t expected;
        };
        // Offsets, lengths and destinations fall off sector boundaries; `expected` counts bytes up
        // to the end of the image, and a read past the end gives 0, not a failure.
        const Case cases[] = {
            {0, 4096, 0, 4096},
            {512, 512, 0, 512},
            {1, 3, 1, 3},
            {4095, 1024 * 1024 + 5000, 7,
             kImageSize - 4095},               // crosses the bounce size and the end
            {kImageSize - 100, 4096, 0, 100},  // short at the end
            {kImageSize, 512, 0, 0},
            {kImageSize + 9000, 10, 3, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.offset);
            // The 16 spare bytes filled with 0xEE catch any write past the destination.
            std::vector<std::uint8_t> storage(c.length + c.misalign + 16, 0xEE);
            std::span<std::uint8_t> dest(storage.data() + c.misalign, c.length);
            auto n = handle->readAt(c.offset, dest);
            ASSERT_TRUE(n.has_value());
            ASSERT_EQ(*n, c.expected);
            // The bytes read must equal the pattern at the same offset; nothing is compared when n
            // is 0.
            EXPECT_TRUE(std::equal(dest.begin(), dest.begin() + static_cast<std::ptrdiff_t>(*n),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(c.offset)));
            EXPECT_EQ(storage[c.misalign + c.length], 0xEE);  // nothing written past the end
        }
        EXPECT_TRUE(handle->checkVerify());
    }
}

TEST_F(DeviceTableTest, ImageActsAsAWholeDisk) {
    LinuxDeviceNamespace ns(parse("[D]\npath=card.img\nsectorSize=2048\nmedia=removable\n"));
    auto handle = ns.open("\\\\.\\D:", OpenAccess::QueryOnly);
    ASSERT_NE(handle, nullptr);
    std::vector<std::uint8_t> buffer(512);
    EXPECT_FALSE(handle->readAt(0, buffer).has_value());  // a query handle does not read
    auto g = handle->driveGeometry();
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->bytesPerSector, 2048u);
    EXPECT_EQ(g->mediaType, kMediaRemovable);
    auto p = handle->partitionInfo();
    ASSERT_TRUE(p.has_value());
    // An image stands for a whole disk: its one extent starts at 0 and covers the whole file.
    EXPECT_EQ(p->startingOffset, 0);
    EXPECT_EQ(p->partitionLength, static_cast<std::int64_t>(kImageSize));
    EXPECT_EQ(ns.driveType("D:\\"), DriveType::Removable);
}

// The first open shows the mapping works; after the rename the same name is another inode, and
// every mode, even a query, is refused.
TEST_F(DeviceTableTest, ReplacedImageIsNotOpened) {
    LinuxDeviceNamespace ns(parse("[D]\npath=card.img\n"));
    ASSERT_NE(ns.open("\\\\.\\D:", OpenAccess::Read), nullptr);

    const std::string other = dir.path().toStdString() + "/other.img";
    writeFile(other, bytes);
    std::filesystem::rename(other, image);  // same name, another inode

    testing::internal::CaptureStderr();
    for (OpenAccess access : {OpenAccess::QueryOnly, OpenAccess::Read, OpenAccess::ReadUnbuffered})
        EXPECT_EQ(ns.open("\\\\.\\D:", access), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("card.img is no longer the file this drive was mapped to"),
              std::string::npos)
        << log;
}

}  // namespace
