/*
 * Checks the two halves of the sector viewer. HexRowText turns one 16-byte row of a sector into a
 * fixed-length line made of an address, the hex bytes and the printable characters.
 * ViewerSectorReader reads the sector chosen by its g_viewerSector field from the file set by
 * SetViewerDrive. Each reader keeps its own drive and sector. A failed read zeroes the caller's
 * buffer and reports the cause through lastError, and it tells a file that will not open apart
 * from a read past the end.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <array>

#include "NtfsCheckSupport.h"
#include "wiper/engine/viewer/HexRows.h"
#include "wiper/engine/viewer/ViewerSectorReader.h"

namespace {

using Sector = std::array<std::uint8_t, kViewerSectorSize>;

// Every byte holds its own index, so the hex columns show which 16 bytes a row took. Row 1 is then
// overwritten with a letter, a high byte, DEL and a space.
TEST(HexRows, ShowAddressBytesAndCharacters) {
    Sector sector{};
    for (std::size_t i = 0; i < sector.size(); ++i)
        sector[i] = static_cast<std::uint8_t>(i);
    sector[16] = 0x41;
    sector[17] = 0x9C;
    sector[18] = 0x7F;
    sector[19] = 0x20;
    // The address is base 1024 plus row 1 times 16, which is 0x410. 0x41 shows as A, 0x9C and 0x7F
    // show as dots, 0x20 shows as a space, and the control bytes 0x14 to 0x1F show as dots.
    const QString row = HexRowText(sector, 2 * 512, 1);
    EXPECT_EQ(row.size(), kHexRowLength);
    EXPECT_EQ(row,
              "0000000000000410  41 9C 7F 20 14 15 16 17  18 19 1A 1B 1C 1D 1E 1F  "
              "A.. ............");
    // Row 31 is the last row of a 512-byte sector, and 31 times 16 is 0x1f0. The address digits
    // are lowercase while the byte columns are uppercase.
    EXPECT_EQ(HexRowText(sector, 0, 31).left(18), "00000000000001f0  ");
    // Addresses beyond 4 GiB keep every digit.
    EXPECT_EQ(HexRowText(sector, 0x123456789ull * 512, 0).left(16), "000002468acf1200");
}

class ViewerSectorReaderTest : public testing::Test {
protected:
    QString makeFile(const QString& name, qint64 size,
                     std::initializer_list<std::pair<qint64, QByteArray>> marks) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        for (const auto& [offset, bytes] : marks) {
            file.seek(offset);
            file.write(bytes);
        }
        return file.fileName();
    }
    // Copies length raw bytes starting at offset at, so sector content can be compared as text.
    static QByteArray text(const Sector& sector, std::size_t at, std::size_t length) {
        return QByteArray(reinterpret_cast<const char*>(sector.data() + at),
                          static_cast<qsizetype>(length));
    }
    QTemporaryDir dir_;
};

TEST_F(ViewerSectorReaderTest, SectorZeroOfAnNtfsVolumeIsItsBootSector) {
    const testsupport::BuiltFixture ntfs = ntfscheck::ntfsImage();
    if (ntfs.missing)
        GTEST_SKIP() << ntfs.error.toStdString();
    ASSERT_TRUE(ntfs.error.isEmpty()) << ntfs.error.toStdString();
    ViewerSectorReader reader;
    reader.SetViewerDrive(ntfs.file("ntfs.img"));
    Sector sector{};
    ASSERT_EQ(reader.ReadViewerSector(sector), SectorReadResult::Read);
    EXPECT_EQ(text(sector, 3, 8), "NTFS    ");
    EXPECT_EQ(sector[510], 0x55);
    EXPECT_EQ(sector[511], 0xAA);
}

TEST_F(ViewerSectorReaderTest, ReadsEachVolumeAtSixtyFourBitOffsets) {
    // 4 GiB plus three sectors is sector 8388611, an offset that does not fit in 32 bits.
    constexpr qint64 kBeyond4GiB = (4ll << 30) + 3 * 512;
    const QString large = makeFile("large.img", kBeyond4GiB + 512, {{kBeyond4GiB, "far away"}});
    const QString small = makeFile("small.img", 4 * 512, {{512, "near"}});
    ViewerSectorReader first;
    ViewerSectorReader second;
    first.SetViewerDrive(large);
    second.SetViewerDrive(small);
    first.g_viewerSector = kBeyond4GiB / 512;
    second.g_viewerSector = 1;
    Sector a{};
    Sector b{};
    ASSERT_EQ(first.ReadViewerSector(a), SectorReadResult::Read);
    ASSERT_EQ(second.ReadViewerSector(b), SectorReadResult::Read);
    EXPECT_EQ(text(a, 0, 8), "far away");
    EXPECT_EQ(text(b, 0, 4), "near");
}

TEST_F(ViewerSectorReaderTest, FailuresLeaveZerosAndSayWhy) {
    const QString small = makeFile("small.img", 4 * 512, {});
    ViewerSectorReader reader;
    Sector sector{};
    // The 0xEE fill shows that the failed read really cleared the buffer and did not just leave it
    // unchanged.
    sector.fill(0xEE);
    reader.SetViewerDrive(small);
    reader.g_viewerSector = 4;  // the first sector past the end
    EXPECT_EQ(reader.ReadViewerSector(sector), SectorReadResult::ReadFailed);
    EXPECT_EQ(sector, Sector{});
    EXPECT_FALSE(reader.lastError().isEmpty());

    reader.SetViewerDrive(dir_.filePath("unplugged.img"));
    reader.g_viewerSector = 0;
    EXPECT_EQ(reader.ReadViewerSector(sector), SectorReadResult::OpenFailed);
    EXPECT_TRUE(reader.lastError().contains("unplugged.img"));
}

}  // namespace
