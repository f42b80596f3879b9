// Sector reads and writes of a storage device on image files: whole sectors, short ends,
// raw CD sectors, and opens that fail without asking for access.

#include "mac/engine/GStorageDevice.h"
#include "DeviceTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

using namespace mac;
using devicetest::holdsSector;
using devicetest::patternByte;

namespace {

// One read of an image of imageSectors sectors. A fraction such as 7.5 leaves a part sector at the
// end, and expected is the number of sectors the read answers.
struct ReadCase {
    const char* what;
    double imageSectors;
    std::uint64_t first;
    std::uint32_t count;
    std::uint32_t expected;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.what;
}

class SectorRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SectorRead, AnswersWholeSectorsRead) {
    const auto& c = GetParam();
    QTemporaryDir dir;
    const std::string image = dir.filePath("card.img").toStdString();
    devicetest::writeImage(image, c.imageSectors, 512);
    std::ostringstream log;
    GStorageDevice device(nullptr, &log);
    device.setFilePath(image);
    device.setBytesPerSector(512);
    ASSERT_TRUE(device.openDevice(false, true)) << device.lastError();
    // The buffer is one sector longer than count and filled with 0xEE, so its last byte shows the
    // read wrote no further than count sectors; with count 0 it is a single sector.
    std::vector<std::uint8_t> buffer(std::size_t{c.count} * 512 + 512, 0xEE);
    EXPECT_EQ(device.readSectors(buffer, c.first, c.count), c.expected);
    // Worked case: 7.5 sectors read from 0 with count 10 answers 8. For sector 7, left is 0.5, so
    // held is 256 pattern bytes followed by 256 zeros.
    for (std::uint32_t i = 0; i < c.expected; ++i) {
        // A part sector at the end holds what the medium has and zeros after it.
        const double left = c.imageSectors - static_cast<double>(c.first + i);
        // min caps whole sectors at 512 bytes; for a sector wholly on the medium, left is 1 or
        // more.
        const auto held = static_cast<std::size_t>(std::min(left, 1.0) * 512);
        const std::uint8_t* sector = buffer.data() + i * 512;
        EXPECT_TRUE(holdsSector(sector, c.first + i, held)) << "sector " << i;
        EXPECT_TRUE(std::all_of(sector + held, sector + 512, [](std::uint8_t b) { return b == 0; }))
            << "sector " << i;
    }
    EXPECT_EQ(buffer.back(), 0xEE);  // nothing beyond count sectors
}

// OverTheEnd: 13 + 8 passes 16, so 3 sectors come back. OffsetBeyondAnyFile: that sector times 512
// is more than 64 bits can hold, and the read answers 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectorRead,
    ::testing::Values(ReadCase{"FromTheStart", 16, 0, 4, 4}, ReadCase{"InTheMiddle", 16, 9, 5, 5},
                      ReadCase{"OverTheEnd", 16, 13, 8, 3}, ReadCase{"PastTheEnd", 16, 16, 1, 0},
                      ReadCase{"SevenAndAHalfSectorsLeft", 7.5, 0, 10, 8},
                      ReadCase{"OnlyThePartSectorLeft", 7.5, 7, 1, 1},
                      ReadCase{"PastThePartSector", 7.5, 8, 1, 0},
                      ReadCase{"OffsetBeyondAnyFile", 16, UINT64_MAX / 256, 1, 0},
                      ReadCase{"NoSectors", 16, 0, 0, 0}),
    [](const auto& p) { return std::string(p.param.what); });

// A 16-sector image of 512-byte sectors, with path and size set but not opened; each test opens it
// as it needs.
class ImageDevice : public ::testing::Test {
protected:
    void SetUp() override {
        image = dir.filePath("card.img").toStdString();
        devicetest::writeImage(image, 16, 512);
        device.setFilePath(image);
        device.setBytesPerSector(512);
    }

    QTemporaryDir dir;
    std::string image;
    std::ostringstream log;
    // Declared after log, so it is destroyed before the stream it writes to.
    GStorageDevice device{nullptr, &log};
};

TEST_F(ImageDevice, WritesSectorsInPlaceAndLeavesTheRest) {
    ASSERT_TRUE(device.openDevice(true, true)) << device.lastError();
    std::vector<std::uint8_t> zeros(3 * 512, 0);
    EXPECT_EQ(device.readSectors(zeros, 0, 1), 0u);  // opened for writing only
    EXPECT_EQ(device.writeSectors(zeros, 5, 3), 3u);
    // 1000 bytes is short of 2 * 512, so nothing is written, not even the first whole sector.
    EXPECT_EQ(device.writeSectors(std::span(zeros).first(1000), 0, 2), 0u);  // buffer too small
    device.closeDevice();

    ASSERT_TRUE(device.openDevice(false, true));
    std::vector<std::uint8_t> all(16 * 512);
    ASSERT_EQ(device.readSectors(all, 0, 16), 16u);
    // Only sectors 5 to 7 are zeros; every other sector keeps its pattern, including 0 and 1,
    // which the short-buffer write left alone.
    for (std::uint64_t s = 0; s < 16; ++s) {
        const bool written = s >= 5 && s < 8;
        if (written)
            EXPECT_EQ(std::count(all.begin() + s * 512, all.begin() + (s + 1) * 512, 0), 512) << s;
        else
            EXPECT_TRUE(holdsSector(all.data() + s * 512, s, 512)) << s;
    }
    EXPECT_EQ(device.writeSectors(zeros, 0, 1), 0u);  // opened for reading only
}

// An image whose last sector is a part sector: a write over the end writes that part and never
// makes the image longer.
TEST(PartSectorImage, WriteOverTheEndWritesThePartAndNoMore) {
    QTemporaryDir dir;
    const std::string image = dir.filePath("card.img").toStdString();
    // 3.25 sectors make 1664 bytes: three whole sectors and 128 bytes of a fourth.
    devicetest::writeImage(image, 3.25, 512);
    GStorageDevice device(nullptr, nullptr);
    device.setFilePath(image);
    device.setBytesPerSector(512);
    ASSERT_TRUE(device.openDevice(true, true)) << device.lastError();
    const std::vector<std::uint8_t> zeros(4 * 512, 0);
    // From sector 2, four are asked for, but only sector 2 and the 128-byte part of sector 3
    // exist, so 2 are answered; a write starting at 4 finds nothing and answers 0.
    EXPECT_EQ(device.writeSectors(zeros, 2, 4), 2u);
    EXPECT_EQ(device.writeSectors(zeros, 4, 1), 0u);
    device.closeDevice();
    // The file keeps its 1664 bytes: the part sector was written, not widened.
    EXPECT_EQ(std::filesystem::file_size(image), 3 * 512 + 128u);
    ASSERT_TRUE(device.openDevice(false, true));
    std::vector<std::uint8_t> all(4 * 512, 0xEE);
    // Reading 4 sectors answers 4. Sector 3's 128 written zeros and the 384 zeros filled in past
    // the end make every byte from 1024 onward zero.
    ASSERT_EQ(device.readSectors(all, 0, 4), 4u);
    EXPECT_TRUE(holdsSector(all.data(), 0, 512));
    EXPECT_TRUE(holdsSector(all.data() + 512, 1, 512));
    EXPECT_EQ(std::count(all.begin() + 1024, all.end(), 0), 2 * 512);
}

// A closed device answers 0 to reads and writes before and after an open, and closing twice leaves
// the descriptor at -1.
TEST_F(ImageDevice, ClosedDeviceAnswersNothingAndClosesOnce) {
    std::vector<std::uint8_t> buffer(512);
    EXPECT_EQ(device.fileDescriptor(), -1);
    EXPECT_EQ(device.readSectors(buffer, 0, 1), 0u);
    EXPECT_EQ(device.writeSectors(buffer, 0, 1), 0u);
    ASSERT_TRUE(device.openDevice(false, true));
    EXPECT_GE(device.fileDescriptor(), 0);
    device.closeDevice();
    EXPECT_EQ(device.fileDescriptor(), -1);
    device.closeDevice();
    EXPECT_EQ(device.fileDescriptor(), -1);
    EXPECT_EQ(device.readSectors(buffer, 0, 1), 0u);
}

// 1023 bytes are one short of two sectors, so that read is refused whole. The check is against
// count sectors, so a 512-byte span still reads one.
TEST_F(ImageDevice, ReadBufferSmallerThanTheSectorsIsRefused) {
    ASSERT_TRUE(device.openDevice(false, true));
    std::vector<std::uint8_t> buffer(2 * 512 - 1);
    EXPECT_EQ(device.readSectors(buffer, 0, 2), 0u);
    EXPECT_EQ(device.readSectors(std::span(buffer).first(512), 0, 1), 1u);
}

// withDeviceNumber sets 7:200, a number the image file does not have, so that open is refused as
// not the chosen device.
struct OpenFailure {
    const char* what;
    std::string path;  // relative to the temporary folder
    bool write;
    bool withDeviceNumber;
    std::string says;
};

void PrintTo(const OpenFailure& c, std::ostream* os) {
    *os << c.what;
}

class FailedOpen : public ImageDevice, public ::testing::WithParamInterface<OpenFailure> {};

// The broker would grant, but none of these failures is a refusal of rights. It is never asked,
// kAttrAccessRefused stays clear, and the error names the path and is also written to the log.
TEST_P(FailedOpen, NamesTheNodeAndAsksNobody) {
    const auto& c = GetParam();
    devicetest::ScriptedBroker broker(platform::BrokerAnswer::Granted);
    GStorageDevice dev(&broker, &log);
    const std::string path = dir.filePath(QString::fromStdString(c.path)).toStdString();
    // Made for the FolderForWriting case; the other cases do not use it.
    std::filesystem::create_directories(dir.filePath("folder").toStdString());
    dev.setFilePath(path);
    dev.setBytesPerSector(512);
    if (c.withDeviceNumber)
        dev.setDeviceNumber(7, 200);
    EXPECT_FALSE(dev.openDevice(c.write, true));
    EXPECT_EQ(dev.fileDescriptor(), -1);
    EXPECT_TRUE(broker.requests.empty());
    EXPECT_EQ(dev.attributes() & kAttrAccessRefused, 0);
    EXPECT_NE(dev.lastError().find(path), std::string::npos) << dev.lastError();
    EXPECT_NE(dev.lastError().find(c.says), std::string::npos) << dev.lastError();
    EXPECT_NE(log.str().find(dev.lastError()), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailedOpen,
    ::testing::Values(OpenFailure{"Missing", "gone.img", false, false, "for reading: No such file"},
                      OpenFailure{"FolderForWriting", "folder", true, false,
                                  "for writing: Is a directory"},
                      OpenFailure{"NotTheDeviceFoundAtDetection", "card.img", false, true,
                                  "is no longer the device that was chosen"}),
    [](const auto& p) { return std::string(p.param.what); });

// type goes to setType and set to setBytesPerSector; bytes and gross are what bytesPerSector() and
// grossBytesPerSector() answer.
struct BytesCase {
    const char* what;
    std::int32_t type;
    std::int32_t set;
    std::int32_t bytes;
    std::int32_t gross;
};

void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.what;
}

class BytesPerSector : public ::testing::TestWithParam<BytesCase> {};

// Only type 4 with 2352 splits the two values, into net 2048 and gross 2352; 2352 set on type 0
// stays 2352 for both.
TEST_P(BytesPerSector, RawCdModeOnlyForCdsWith2352) {
    GStorageDevice device;
    device.setType(GetParam().type);
    device.setBytesPerSector(GetParam().set);
    EXPECT_EQ(device.bytesPerSector(), GetParam().bytes);
    EXPECT_EQ(device.grossBytesPerSector(), GetParam().gross);
}

INSTANTIATE_TEST_SUITE_P(Cases, BytesPerSector,
                         ::testing::Values(BytesCase{"RawCd", 4, 2352, 2048, 2352},
                                           BytesCase{"DataCd", 4, 2048, 2048, 2048},
                                           BytesCase{"Disk2352", 0, 2352, 2352, 2352},
                                           BytesCase{"Disk4096", 0, 4096, 4096, 4096}),
                         [](const auto& p) { return std::string(p.param.what); });

// An image of raw CD sectors: 16 bytes of header, then the sector's 2048 data bytes (the
// pattern), then 288 bytes of correction; one more sector than a raw read may take.
class RawCd : public ::testing::Test {
protected:
    // Built once for the whole suite; dir_ lives on the heap, so the image lasts until
    // TearDownTestSuite, across all tests of the fixture.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        path_ = dir_->filePath("raw.bin").toStdString();
        std::vector<char> sector(kRawCdSectorBytes);
        // The stream closes when this function returns, so the whole image is on disk before any
        // test opens it.
        std::ofstream out(path_, std::ios::binary);
        for (std::uint64_t s = 0; s < kRawSectors; ++s) {
            // Header and correction bytes are 0xA5 and only the data bytes carry the pattern, so a
            // read that handed on the wrong bytes would fail holdsSector.
            std::fill(sector.begin(), sector.end(), static_cast<char>(0xA5));
            for (std::size_t i = 0; i < kRawCdDataBytes; ++i)
                sector[kRawCdDataOffset + i] = static_cast<char>(patternByte(s, i));
            out.write(sector.data(), kRawCdSectorBytes);
        }
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        device.setType(kDeviceTypeOptical);
        device.setFilePath(path_);
        device.setBytesPerSector(kRawCdSectorBytes);
        ASSERT_TRUE(device.openDevice(false, true)) << device.lastError();
    }

    static constexpr std::uint64_t kRawSectors = 2001;
    static inline QTemporaryDir* dir_ = nullptr;
    static inline std::string path_;
    std::ostringstream log;
    GStorageDevice device{nullptr, &log};
};

TEST_F(RawCd, HandsOnTheDataBytesOfEachSector) {
    struct Case {
        std::uint64_t first;
        std::uint32_t count;
        std::uint32_t expected;
    };
    // {0, 2001} asks for more than a raw read takes and gets 0, not a shortened read. {1998, 5}
    // runs into the end of the 2001 sectors and gets 3, and {2001, 1} starts past the end.
    const Case cases[] = {{0, 3, 3},    {7, 1, 1},    {0, 2000, 2000},
                          {0, 2001, 0}, {1998, 5, 3}, {2001, 1, 0}};
    // Results are packed at kRawCdDataBytes per sector, with header and correction dropped, so the
    // data of 2001 sectors would fill this buffer exactly.
    std::vector<std::uint8_t> buffer(std::size_t{2001} * kRawCdDataBytes);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << "+" << c.count);
        EXPECT_EQ(device.readSectors(buffer, c.first, c.count), c.expected);
        for (std::uint32_t i = 0; i < c.expected; ++i)
            ASSERT_TRUE(holdsSector(buffer.data() + std::size_t{i} * kRawCdDataBytes, c.first + i,
                                    kRawCdDataBytes))
                << i;
    }
}

// Writes answer 0 whether the image is opened for reading or for writing, and afterwards sector 0
// still holds its data.
TEST_F(RawCd, IsReadOnly) {
    std::vector<std::uint8_t> buffer(kRawCdSectorBytes);
    EXPECT_EQ(device.writeSectors(buffer, 0, 1), 0u);
    ASSERT_TRUE(device.openDevice(true, true)) << device.lastError();
    EXPECT_EQ(device.writeSectors(buffer, 0, 1), 0u);
    device.closeDevice();
    ASSERT_TRUE(device.openDevice(false, true));
    ASSERT_EQ(device.readSectors(buffer, 0, 1), 1u);
    EXPECT_TRUE(holdsSector(buffer.data(), 0, kRawCdDataBytes));
}

}  // namespace
