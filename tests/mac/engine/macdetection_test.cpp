// The Mac program's rules on the shared carving library: which types each scan finds, how
// photos are finished, and that the recovery program's database file serves both programs.

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "carving/filsigdb.h"
#include "carving/imagedet.h"
#include "mac/engine/MacDetection.h"
#include "mac/engine/MacLog.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes sectorWith(std::initializer_list<std::pair<std::size_t, std::string>> at) {
    Bytes sector(512, 0x00);
    for (const auto& [offset, text] : at)
        std::copy(text.begin(), text.end(), sector.begin() + static_cast<std::ptrdiff_t>(offset));
    return sector;
}

TEST(MacDetection, EachScanFindsItsOwnTypes) {
    using namespace std::string_literals;
    struct Case {
        Bytes sector;
        std::int32_t mode;
        const char* type;
    };
    const std::int32_t photo = TImageDetection::kPhotoMode;
    const std::int32_t video = TImageDetection::kVideoMode;
    const Case cases[] = {
        {sectorWith({{6, "Exif\0\0II"s}}), photo, "JPG"},
        {sectorWith({{0, "\xFF\xD8\xFF\xE0"s}}), photo, "JPG"},
        {sectorWith({{0, "GIF89a"}}), photo, "GIF"},
        {sectorWith({{0, "II*\0"s}, {238, "\x01\x4A"s}}), photo, "NEF"},
        {sectorWith({{0, "MM\0*"s}}), photo, "TIF"},
        {sectorWith({{0, "IIRS"}}), photo, "ORF"},
        {sectorWith({{0, "\0MRM"s}}), photo, "MRW"},
        {sectorWith({{0, "FUJI"}}), photo, "RAF"},
        {sectorWith({{0, "FOVb"}}), photo, "X3F"},
        {sectorWith({{0, "BM"}, {14, "\x28\0\0\0"s}}), photo, "BMP"},
        {sectorWith({{6, "HEAPCCDR"}}), photo, "CRW"},
        // Sound belongs to the video scan.
        {sectorWith({{0, "ID3\x03"}}), photo, ""},
        {sectorWith({{0, "ID3\x03"}}), video, "MP3"},
        {sectorWith({{0,
                      "\x02"
                      "dss"}}),
         video, "DSS"},
        {sectorWith({{8, "WAVEfmt"}}), video, "WAV"},
        {sectorWith({{0, "MS_VOICE"}}), video, "MSV"},
        {sectorWith({{0, "RIFF"}, {8, "AVI"}}), video, "AVI"},
        {sectorWith({{4, "moov"}}), video, "MOV"},
        {sectorWith({{0, "\0\0\x01\xBA"s}, {12, "\0\0\x01\xBB"s}}), video, "MPG"},
        // No QuickTime preview atoms: "pnot" starts nothing, and the "mdat" sector after it is a
        // movie of its own.
        {sectorWith({{4, "pnot"}}), video, ""},
        {sectorWith({{4, "mdat"}}), video, "MOV"},
    };
    TImageDetection detector({}, MacImageDetectionRules());
    std::uint64_t position = 0;
    for (const Case& c : cases)
        EXPECT_EQ(detector.classify(position += 512, c.sector, c.mode), QString::fromLatin1(c.type))
            << c.type << " mode " << c.mode;
}

class MacFinishing : public testing::Test {
protected:
    // A little-endian TIFF file of size bytes: one directory at 8 with the entries given.
    QString tiff(const QString& name, std::size_t size,
                 std::vector<std::array<std::uint32_t, 4>> entries,
                 std::initializer_list<std::pair<std::size_t, std::uint32_t>> longs = {}) {
        Bytes file(size, 0x11);
        auto put = [&](std::size_t at, std::uint32_t v, int width) {
            for (int i = 0; i < width; ++i)
                file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put(0, 0x002A4949, 4);
        put(4, 8, 4);
        put(8, static_cast<std::uint32_t>(entries.size()), 2);
        std::size_t at = 10;
        for (const auto& [tag, type, count, value] : entries) {
            put(at, tag, 2);
            put(at + 2, type, 2);
            put(at + 4, count, 4);
            put(at + 8, value, 4);
            at += 12;
        }
        put(at, 0, 4);
        for (const auto& [offset, value] : longs)
            put(offset, value, 4);
        QFile out(dir_.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<qint64>(file.size()));
        return out.fileName();
    }
    static qint64 finished(const QString& path) {
        TImageDetection detector({}, MacImageDetectionRules());
        detector.finishFile(path);
        return QFileInfo(path).size();
    }
    QTemporaryDir dir_;
};

TEST_F(MacFinishing, TiffCopiesEndWithTheirLastStrip) {
    constexpr std::uint32_t kShort = 3;
    constexpr std::uint32_t kLong = 4;
    // A single strip that ends at 1,000,000.
    EXPECT_EQ(
        finished(tiff("Raw1.TIF", 1'200'000, {{273, kLong, 1, 999'000}, {279, kLong, 1, 1000}})),
        1'000'000);
    // Strip offsets as two 16-bit values in the value bytes (200 and 900), their byte counts as
    // 32-bit values at 300: the strips are read by their type and end at 900 + 50.
    EXPECT_EQ(finished(tiff("Raw2.TIF", 3000,
                            {{273, kShort, 2, 200 | (900u << 16)}, {279, kLong, 2, 300}},
                            {{300, 100}, {304, 50}})),
              950);
    // A NEF copy keeps the length the scan gave it.
    EXPECT_EQ(
        finished(tiff("Raw3.NEF", 1'200'000, {{273, kLong, 1, 999'000}, {279, kLong, 1, 1000}})),
        1'200'000);
}

TEST(MacSignatureDatabase, TheRecoveryProgramsFileServesBothPrograms) {
    const QString file = QStringLiteral(TEMBRIX_BINARY_DIR "/bin/filsigdm.dat");
    QStringList log;
    ScopedMacLogSink sink([&](const QString& line) { log << line; });
    TFileSigDataBase recovery;
    TFileSigDataBase mac(MacSignatureDatabaseRules());
    ASSERT_TRUE(recovery.load(file));
    ASSERT_TRUE(mac.load(file));
    ASSERT_GT(recovery.count(), 0);
    EXPECT_EQ(mac.count(), recovery.count());
    recovery.buildIndex();
    mac.buildIndex();
    // Every record's own header is typed alike; the Mac program never computes a size.
    for (const auto& sig : recovery.list()) {
        Bytes header(32768, 0);
        for (const TSigPart& part : sig->parts)
            if (part.defined())
                std::copy(part.pattern.begin(), part.pattern.end(),
                          header.begin() + static_cast<std::ptrdiff_t>(part.offset));
        std::int32_t recoverySize = 0;
        std::int32_t macSize = -1;
        const TFileSig* a = recovery.findSignature(header, recoverySize);
        const TFileSig* b = mac.findSignature(header, macSize);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->extension, b->extension);
        EXPECT_EQ(macSize, 0);
    }
    // Near the end of a medium a record that does not fit is told in the program's log: its
    // patterns as far as the data reach, one byte short of the last.
    log.clear();
    const TFileSig& longest = *recovery.list().front();
    std::int32_t size = 0;
    Bytes cut(static_cast<std::size_t>(longest.getMaxOfs()), 0);
    for (const TSigPart& part : longest.parts)
        for (std::size_t k = 0; part.defined() && k < part.pattern.size(); ++k)
            if (std::size_t(part.offset) + k < cut.size())
                cut[std::size_t(part.offset) + k] = part.pattern[k];
    mac.findSignature(cut, size);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(log.front().startsWith("FileSigDB: cannot compare signature - buffer too small"))
        << log.front().toStdString();
}

}  // namespace
