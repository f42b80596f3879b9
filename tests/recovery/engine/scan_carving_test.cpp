// Carving: each hit opens a file that ends where the next begins, within the cap of the scan
// mode; the last file ends at the device end within the same cap; sizes read from headers stay
// inside the device.

#include "ScanFixture.h"
#include "carving/SigDbWriter.h"
#include "carving/filsigdb.h"
#include "recovery/engine/rawfs.h"
#include "support/CanonRawFar.h"

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

struct Found {
    QString name;
    std::uint64_t start;
    std::int64_t size;
};

std::vector<Found> found(const HeadlessScanHost& host) {
    std::vector<Found> list;
    for (const TCustomFile* f : host.files()) {
        const auto* raw = dynamic_cast<const TRawFile*>(f);
        list.push_back({f->name, raw ? raw->startSector : ~0ull, f->size});
    }
    return list;
}

class Carving : public ScanFixture {
protected:
    // A database with one record: "ZQZQ" at offset 0, extension ZQ, and optionally a 32-bit
    // size field at offset 4 or a default size.
    void useDatabase(std::int32_t sizeWidth, std::int32_t defaultSize) {
        sigdb::RecordSpec r;
        r.extension = "ZQ";
        r.parts[0] = sigdb::PartSpec{bytesOf("ZQZQ"), 0};
        r.sizeWidth = sizeWidth;
        r.sizeOffset = 4;
        r.sizeMultiplier = 1;
        r.defaultSize = defaultSize;
        const auto bytes = sigdb::encodeDatabase({r});
        QFile f(path("db.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        f.close();
        ASSERT_TRUE(db_.load(path("db.dat")));
        db_.buildIndex();
        host_.setFileSigDb(&db_);
    }
    static std::vector<std::uint8_t> zq(std::uint32_t sizeField) {
        auto b = bytesOf("ZQZQ");
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(sizeField >> (8 * i)));
        return b;
    }
    // As the results window does it: mount (which sizes the batches), then scan.
    static void scan(TDevice& device, int mode) {
        device.mountFileSystem();
        device.fullScan(mode);
    }
    TFileSigDataBase db_;
};

TEST_F(Carving, HeadersThreeSectorsApartAndTheirNames) {
    std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> pieces;
    for (std::uint64_t s = 0; s < 36; s += 3)
        pieces.push_back({s * kSector, kJpegHeader});
    auto device = openImage(writeImage("twelve.img", 40 * kSector, pieces));
    scan(*device, kPhotos);

    const auto files = found(host_);
    ASSERT_EQ(files.size(), 12u);
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].name, QString("Raw%1.JPG").arg(i + 1, 5, 10, QChar('0')));
        EXPECT_EQ(files[i].start, 3 * i);
        EXPECT_EQ(files[i].size, i < 11 ? std::int64_t{3 * kSector} : std::int64_t{7 * kSector});
    }
    EXPECT_EQ(files[11].name, "Raw00012.JPG");
}

struct CapCase {
    const char* name;
    int mode;
    std::vector<std::uint8_t> header;
    std::uint64_t gap;   // bytes from the first header to the second
    std::uint64_t tail;  // bytes from the second header to the device end
    std::int64_t firstSize;
    std::int64_t lastSize;
};

void PrintTo(const CapCase& c, std::ostream* os) {
    *os << c.name;
}

class SizeCaps : public Carving, public ::testing::WithParamInterface<CapCase> {};

// The gap is empty (sparse): nothing but the two headers is found. The last file, which ends
// at the device end, has the same cap as every other.
TEST_P(SizeCaps, EveryFileWithoutAKnownEndIsCapped) {
    const CapCase& c = GetParam();
    if (c.mode == kFiles)
        useDatabase(0, 0);
    auto device =
        openImage(writeImage("sparse.img", c.gap + c.tail, {{0, c.header}, {c.gap, c.header}}));
    scan(*device, c.mode);
    const auto files = found(host_);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].size, c.firstSize);
    EXPECT_EQ(files[1].start, c.gap / kSector);
    EXPECT_EQ(files[1].size, c.lastSize);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SizeCaps,
    ::testing::Values(CapCase{"photos", kPhotos, kJpegHeader, 200 * kMiB, 200 * kMiB, 50 * kMiB,
                              50 * kMiB},
                      CapCase{"videos", kVideos, kAviHeader, kMiB, 600 * kMiB, kMiB, 500 * kMiB},
                      CapCase{"files", kFiles, bytesOf("ZQZQ"), kMiB, 150 * kMiB, kMiB, 100 * kMiB},
                      CapCase{"last_file_below_the_cap", kFiles, bytesOf("ZQZQ"), 150 * kMiB, kMiB,
                              100 * kMiB, kMiB}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Carving, SizesFromHeadersStayInsideTheDevice) {
    useDatabase(4, 0);
    // At sector 0 a size of 1000 bytes (kept although the next file starts inside it), at
    // sector 1 a size far past the device end, which ends at the device end instead.
    auto device = openImage(
        writeImage("sizes.img", 100 * kSector, {{0, zq(1000)}, {kSector, zq(0x7FFFFFF0)}}));
    scan(*device, kFiles);
    const auto files = found(host_);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].name, "Raw00001.ZQ");
    EXPECT_EQ(files[0].size, 1000);
    EXPECT_EQ(files[1].size, std::int64_t{99 * kSector});
}

TEST_F(Carving, DefaultSizeIsTakenWhenTheRecordHasNoSizeField) {
    useDatabase(0, 4096);
    auto device = openImage(writeImage("default.img", 100 * kSector, {{0, zq(0)}}));
    scan(*device, kFiles);
    const auto files = found(host_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].size, 4096);
}

TEST_F(Carving, CancelStopsTheScanAndTheLastFileEndsAtTheLastExaminedSector) {
    std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> pieces;
    for (std::uint64_t s = 0; s < 3000; s += 100)
        pieces.push_back({s * kSector, kJpegHeader});
    auto device = openImage(writeImage("cancel.img", 3000 * kSector, pieces));
    // The first pump comes from the scan's start, the second from the first poll.
    host_.onPump = [this] {
        if (host_.pumps == 2)
            StatusDialog->CancelBtnClick();
    };
    scan(*device, kPhotos);
    const auto files = found(host_);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].size, std::int64_t{kSector}) << "only sector 0 was examined";
    ASSERT_FALSE(prompts_.empty());
    EXPECT_TRUE(prompts_.back().text.startsWith("Scan cancelled."));
}

// Headers whose lengths reach over one another (one in every sector, each claiming nearly
// 2 GiB): files keep such lengths only while the scan's overlaps stay within one size of the
// medium, so what a scan can write stays within two copies of it.
TEST_F(Carving, OverlappingLengthsFromHeadersWriteAtMostTwoCopiesOfTheMedium) {
    useDatabase(4, 0);
    constexpr std::uint64_t kSectors = 2048;
    std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> pieces;
    for (std::uint64_t s = 0; s < kSectors; ++s)
        pieces.push_back({s * kSector, zq(0x7FFFFFF0)});
    auto device = openImage(writeImage("overlaps.img", kSectors * kSector, pieces));
    scan(*device, kFiles);
    const auto files = found(host_);
    ASSERT_EQ(files.size(), kSectors);
    std::uint64_t total = 0;
    for (const Found& f : files)
        total += static_cast<std::uint64_t>(f.size);
    EXPECT_LE(total, 2 * kSectors * kSector);
    EXPECT_EQ(files[0].size, std::int64_t{kSectors * kSector}) << "the first keeps its length";
    EXPECT_EQ(files[5].size, std::int64_t{kSector}) << "later ones end at the next header";
}

// A camera raw file keeps directories beyond the look-ahead: it comes back as one file of its
// own length wherever it lies, with nothing opened inside it, and the file behind it is found.
TEST_F(Carving, ACameraRawFileIsOneFileOfItsLengthWhereverItLies) {
    TFileSigDataBase db;
    ASSERT_TRUE(useBuildSignatures(db));
    const std::vector<std::uint8_t> raw = testsupport::canonRawWithFarDirectories();
    for (const std::uint64_t at : {0, 1, 63, 64, 100, 2047, 2048 - 150}) {
        SCOPED_TRACE(at);
        host_.clear();
        const std::string pdf = "%PDF-1.4\n";
        auto device = openImage(
            writeImage("raw.img", (at + 3000) * kSector,
                       {{at * kSector, raw}, {(at + 400) * kSector, {pdf.begin(), pdf.end()}}}));
        scan(*device, kFiles);
        const auto files = found(host_);
        ASSERT_EQ(files.size(), 2u);
        EXPECT_EQ(files[0].name, "Raw00001.CR2");
        EXPECT_EQ(files[0].start, at);
        EXPECT_EQ(files[0].size, static_cast<std::int64_t>(raw.size()));
        EXPECT_EQ(files[1].start, at + 400);
    }
}

TEST(RawNames, ExtensionsKeepOnlyLettersAndDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"JPG", "Raw00012.JPG"},
        {"../../etc/x", "Raw00012.etcx"},
        {"a/b\\c:d", "Raw00012.abcd"},
        {"", "Raw00012"},
        {"..", "Raw00012"},
        {"t x\n", "Raw00012.tx"},
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(rawFileName(12, QString::fromUtf8(type)), QString(name)) << type;
    EXPECT_EQ(rawFileName(123456, "MOV"), "Raw123456.MOV");
}

}  // namespace
