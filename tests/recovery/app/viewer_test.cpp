// Picture loading, thumbnails and the thumbnail cache. JPEG, BMP and PNG files are written by
// Qt's image writers at test time from a known gradient; PCX and TIFF files are built by hand.

#include "recovery/app/viewer.h"
#include "pictures/JpegLoader.h"
#include "platform/desktop/Prompt.h"
#include "platform/testing/FakeGraphicsFilterStore.h"
#include "recovery/app/aldus.h"
#include "recovery/engine/CustomFile.h"
#include "support/ModalPrompts.h"
#include "support/ScanBombJpeg.h"
#include "support/UncopiedFile.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace {

// Red rises with x and green with y from 0 to 255, and blue stays at 128; for example x = 255 of
// width 256 gives 255 * 255 / 255 = 255, and max(1, ...) keeps a width or height of 1 from
// dividing by zero.
QImage gradient(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y,
                qRgb(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 128));
    return image;
}

// A quality of -1 leaves the writer's default; any encoding failure is reported as a test failure,
// and the bytes written so far are still returned.
QByteArray encode(const QImage& image, const char* format, int quality = -1,
                  bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

std::unique_ptr<TGraphic> load(const QByteArray& bytes, const QString& path) {
    // QBuffer needs a modifiable QByteArray, so the const input is copied and the buffer reads
    // from the copy.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return LoadGraphic(&buffer, path);
}

QImage thumbnail(const QByteArray& bytes, const QString& path, int width, int height) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return MakeThumbnail(&buffer, path, width, height);
}

// Mean and largest difference of the colour channels of two pictures of the same size, over
// the rows [firstRow, lastRow).
struct Difference {
    double mean = 0;
    int max = 0;
};
// Each pixel adds three channel differences to the count, so the mean is per channel; an empty row
// range gives a mean of 0 instead of dividing by zero.
Difference difference(const QImage& a, const QImage& b, int firstRow, int lastRow) {
    Difference d;
    long long sum = 0;
    long long count = 0;
    for (int y = firstRow; y < lastRow; ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int delta : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(delta);
                d.max = std::max(d.max, std::abs(delta));
                ++count;
            }
        }
    d.mean = count == 0 ? 0 : double(sum) / double(count);
    return d;
}

// Position of the first marker of the given type in a JPEG file, walking its segments; -1 when
// there is none before the scan data.
qsizetype findMarker(const QByteArray& jpeg, unsigned char type) {
    // Starts after the two-byte start-of-image marker; each segment is FF, a type byte and a
    // big-endian length that counts its own two bytes, so the next marker is at at + 2 + length.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == type)
            return at;
        // Past the start-of-scan marker the bytes are entropy-coded data, not segments, so the
        // walk stops there.
        if (marker == 0xDA)
            return -1;
        const int length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) |
                           static_cast<unsigned char>(jpeg[at + 3]);
        at += 2 + length;
    }
    return -1;
}

QByteArray baselineJpeg() {
    return encode(gradient(256, 192), "jpg", 95);
}

// A 2 x 2 PCX picture with 256 colours: red, green / blue, white.
QByteArray smallPcx() {
    QByteArray b(128, '\0');
    // PCX header: manufacturer 10, version 5, run-length encoding 1, 8 bits per pixel; every unset
    // field stays zero.
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    b[8] = 1;   // xMax
    b[10] = 1;  // yMax
    b[65] = 1;  // planes
    b[66] = 2;  // bytes per line
    b[68] = 1;  // palette info
    // Pixel bytes below 0xC0 are literal under PCX run-length encoding, so these four bytes are
    // the palette indices 0 to 3, one byte per pixel.
    b.append(QByteArray("\x00\x01\x02\x03", 4));
    QByteArray palette(769, '\0');
    // A 256-colour palette follows the image data behind a 0x0C byte, three bytes per colour; only
    // the first four entries are set.
    palette[0] = 0x0C;
    const int colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            palette[1 + 3 * i + c] = static_cast<char>(colours[i][c]);
    return b + palette;
}

// A 2 x 2 uncompressed 8-bit grey TIFF: 0, 85 / 170, 255.
QByteArray smallTiff() {
    QByteArray b;
    auto put = [&b](std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    b.append("II", 2);
    put(42, 2);
    // The four pixel bytes sit at offset 8, right after this header, so the directory starts at
    // 12.
    put(12, 4);  // first directory
    b.append(QByteArray("\x00\x55\xAA\xFF", 4));
    // Each row is tag, type and value: type 3 is a 16-bit SHORT and type 4 a 32-bit LONG; 273
    // points to the pixels at 8 and 279 gives their 4 bytes.
    const std::uint32_t fields[][3] = {{256, 3, 2}, {257, 3, 2}, {258, 3, 8},
                                       {259, 3, 1}, {262, 3, 1}, {273, 4, 8},
                                       {277, 3, 1}, {278, 3, 2}, {279, 4, 4}};
    put(std::size(fields), 2);
    for (const auto& f : fields) {
        put(f[0], 2);
        put(f[1], 2);
        put(1, 4);
        put(f[2], f[1] == 3 ? 2 : 4);
        // A SHORT value fills only half of the entry's 4-byte value field, so two zero bytes pad
        // it.
        if (f[1] == 3)
            put(0, 2);
    }
    // A next-directory offset of 0 ends the file after one directory.
    put(0, 4);
    return b;
}

// Every picture test runs without registered import filters.
class ViewerTest : public ::testing::Test {
protected:
    // The fake store is set up before SetUp runs, so the reload sees only its filters, and
    // TearDown reloads again so no loaded filter outlives the test.
    void SetUp() override { ReloadGraphicsFilters(); }
    void TearDown() override { ReloadGraphicsFilters(); }

    platform::FakeGraphicsFilterStore filters_;
    // Declared after filters_ so it is built after the store it points at and destroyed before it.
    platform::ScopedGraphicsFilterStore scopedFilters_{filters_};
    // Every prompt shown during a test is answered Ok at once, so no test waits on a modal box.
    testsupport::ScopedModalPrompts prompts_{
        [](const platform::PromptRequest&) { return platform::PromptResult::Ok; }};
};

// --- JPEG decoding --------------------------------------------------------------------------

TEST_F(ViewerTest, DecodedJpegMatchesTheEncodedPicture) {
    struct Case {
        const char* name;
        QImage image;
        int quality;
        bool progressive;
        double meanLimit;
        int maxLimit;
    };
    // The limits allow for JPEG loss: the grey case gets a tighter maximum, and odd and
    // progressive sizes a looser one.
    const Case cases[] = {
        {"baseline", gradient(256, 192), 95, false, 2.0, 24},
        {"odd size", gradient(97, 61), 90, false, 3.0, 32},
        {"progressive", gradient(200, 120), 90, true, 3.0, 32},
        {"grey", gradient(64, 48).convertToFormat(QImage::Format_Grayscale8), 95, false, 2.0, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto graphic = load(encode(c.image, "jpg", c.quality, c.progressive), "Raw1.JPG");
        ASSERT_NE(graphic, nullptr);
        EXPECT_FALSE(graphic->isMetafile);
        ASSERT_EQ(graphic->image.size(), c.image.size());
        EXPECT_EQ(graphic->width, c.image.width());
        // The source is converted to RGB32 so the grey case is compared channel by channel against
        // the decoded colour picture.
        const Difference d = difference(
            graphic->image, c.image.convertToFormat(QImage::Format_RGB32), 0, c.image.height());
        EXPECT_LT(d.mean, c.meanLimit);
        EXPECT_LE(d.max, c.maxLimit);
    }
}

TEST_F(ViewerTest, JpegCutShortStillGivesThePictureAtFullSize) {
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const QImage original = gradient(256, 192);
        const QByteArray jpeg = encode(original, "jpg", 95, progressive);
        // Only the first half of the bytes is given; the result must still have the full 256 x 192
        // size.
        const auto graphic = load(jpeg.left(jpeg.size() / 2), "Raw1.JPG");
        ASSERT_NE(graphic, nullptr);
        ASSERT_EQ(graphic->image.size(), original.size());
        // The rows decoded before the end of the data are the picture's own.
        if (!progressive) {
            // Only the first 48 of 192 rows are compared, because half of a baseline file's bytes
            // surely covers the top quarter; a progressive file spreads detail over scans, so no
            // row is checked there.
            EXPECT_LT(difference(graphic->image, original, 0, 48).mean, 2.0);
        }
    }
}

// Damaged copies give no picture, and their thumbnail is the type's icon.
TEST_F(ViewerTest, DamagedJpegGivesTheIconThumbnail) {
    const QByteArray jpeg = baselineJpeg();
    const qsizetype sos = findMarker(jpeg, 0xDA);
    const qsizetype sof = findMarker(jpeg, 0xC0);
    ASSERT_GT(sos, 0);
    ASSERT_GT(sof, 0);

    QByteArray huge = jpeg;  // claims 60000 x 60000 pixels
    // In the frame header the height sits 5 bytes after the marker and the width 7; both become
    // 0xEA60 = 60000.
    for (const qsizetype at : {sof + 5, sof + 7}) {
        huge[at] = static_cast<char>(0xEA);
        huge[at + 1] = 0x60;
    }
    std::mt19937 random(7);
    QByteArray noise("\xFF\xD8", 2);
    for (int i = 0; i < 4096; ++i)
        noise.append(static_cast<char>(random() & 0xFF));

    // Each case must fail to load and fall back to the icon, including a valid PNG file named as a
    // JPEG.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"garbage after the start marker", QByteArray("\xFF\xD8", 2) + QByteArray(4096, 0x55)},
        {"random bytes after the start marker", noise},
        {"header without scan", jpeg.left(sos)},
        {"too big to make", huge.left(sos + 600)},
        {"a PNG file", encode(gradient(32, 32), "png")},
    };
    const QImage icon = MakeThumbnail(nullptr, "Raw1.JPG", 128, 96);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(load(bytes, "Raw1.JPG"), nullptr);
        EXPECT_EQ(thumbnail(bytes, "Raw1.JPG", 128, 96), icon);
    }
    // The size is refused before any pixel memory is asked for.
    QByteArray copy = huge.left(sos + 600);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_TRUE(LoadJpeg(buffer).message.contains("too big"));
}

// A progressive file of many tiny scans: the decoder reads up to kMaxJpegScans of them and gives
// up at the next one, without reading the rest of the file; the thumbnail is then the icon.
TEST_F(ViewerTest, JpegWithTooManyScansIsGivenUp) {
    struct Case {
        const char* name;
        int scans;
        bool picture;
        int scansRead;
    };
    const Case cases[] = {
        {"one scan", 1, true, 1},
        {"as many scans as allowed", kMaxJpegScans, true, kMaxJpegScans},
        {"one scan too many", kMaxJpegScans + 1, false, kMaxJpegScans + 1},
        {"twenty thousand scans", 20000, false, kMaxJpegScans + 1},
    };
    const QImage icon = MakeThumbnail(nullptr, "Raw1.JPG", 128, 96);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray jpeg = testsupport::scanBombJpeg(c.scans);
        QByteArray copy = jpeg;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        const TJpegPicture picture = LoadJpeg(buffer);
        // For too many scans the count is one past the limit: the decoder starts the next scan,
        // then gives up.
        EXPECT_EQ(picture.scans, c.scansRead);
        if (c.picture) {
            ASSERT_EQ(picture.image.size(), QSize(64, 48)) << picture.message.toStdString();
            EXPECT_EQ(picture.image.pixel(20, 20), qRgb(128, 128, 128));
            EXPECT_NE(thumbnail(jpeg, "Raw1.JPG", 128, 96), icon);
        } else {
            EXPECT_TRUE(picture.image.isNull());
            EXPECT_TRUE(picture.message.contains("scans")) << picture.message.toStdString();
            EXPECT_EQ(load(jpeg, "Raw1.JPG"), nullptr);
            EXPECT_EQ(thumbnail(jpeg, "Raw1.JPG", 128, 96), icon);
        }
        // With 20000 scans, stopping early shows as a buffer position short of the file's end.
        if (c.scans > 1000) {
            EXPECT_LT(buffer.pos(), jpeg.size()) << "the rest of the file is not read";
        }
    }
}

// --- Choice of decoder ----------------------------------------------------------------------

TEST_F(ViewerTest, DecoderIsChosenByTheUpperCasedExtension) {
    const QByteArray jpeg = encode(gradient(40, 30), "jpg", 90);
    const QByteArray bmp = encode(gradient(40, 30), "bmp");
    struct Case {
        const char* path;
        QByteArray bytes;
        QSize size;  // empty: no picture
    };
    // Only the final path component's extension counts, compared after upper-casing: .jpg loads,
    // .JPEG and a JPG directory name do not.
    const Case cases[] = {
        {"Raw00001.JPG", jpeg, {40, 30}},
        {"/work/TXTMP0/raw00001.jpg", jpeg, {40, 30}},
        {"Raw00001.JPEG", jpeg, {}},
        {"TXTMP.JPG/Raw00001", jpeg, {}},
        {"Raw00001", jpeg, {}},
        {"Raw00001.BMP", bmp, {40, 30}},
        {"Raw00001.WMF", bmp, {40, 30}},
        {"Raw00001.WMF", QByteArray("\xD7\xCD\xC6\x9A", 4) + QByteArray(40, '\0'), {}},
        {"Raw00001.BMP", jpeg, {}},  // the content does not choose another reader
        {"Raw00001.PNG", encode(gradient(40, 30), "png"), {}},
        {"Raw00001.GIF", bmp, {}},
        {"Raw00001.PCX", smallPcx(), {2, 2}},
        {"Raw00001.TIF", smallTiff(), {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto graphic = load(c.bytes, c.path);
        if (c.size.isEmpty()) {
            EXPECT_EQ(graphic, nullptr);
            continue;
        }
        ASSERT_NE(graphic, nullptr);
        EXPECT_EQ(graphic->image.size(), c.size);
    }

    const QImage pcx = load(smallPcx(), "a.pcx")->image;
    // The palette held 255, and the loaded red is 252.
    EXPECT_EQ(pcx.pixel(0, 0), qRgb(252, 0, 0));  // 6-bit palette intensities
    EXPECT_EQ(pcx.pixel(1, 1), qRgb(252, 252, 252));
    const QImage tiff = load(smallTiff(), "a.tif")->image;
    EXPECT_EQ(qGray(tiff.pixel(1, 0)), 85);
    EXPECT_EQ(qGray(tiff.pixel(0, 1)), 170);
}

TEST_F(ViewerTest, MissingOrUnreadableCopyGivesNoPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Raw00001.JPG");
    // The writer stays open for writing only and is flushed, so the reader opened at the end sees
    // the whole file.
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    writer.write(baselineJpeg());
    writer.flush();
    QFile notOpened(path);
    QFile missing(dir.filePath("Raw00002.JPG"));
    // Opening a file that does not exist fails, so this stream reaches LoadGraphic unopened.
    missing.open(QIODevice::ReadOnly);

    const QImage icon = MakeThumbnail(nullptr, path, 64, 48);
    const std::pair<const char*, QIODevice*> cases[] = {
        {"no stream", nullptr},
        {"stream not opened", &notOpened},
        {"missing copy", &missing},
        {"stream open for writing only", &writer},
    };
    for (const auto& [name, stream] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadGraphic(stream, path), nullptr);
        EXPECT_EQ(MakeThumbnail(stream, path, 64, 48), icon);
    }
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    // Reading the same path through a stream opened for reading succeeds, so the failures above
    // come from the streams, not from the file.
    EXPECT_NE(LoadGraphic(&reader, path), nullptr);
}

// --- Thumbnails -----------------------------------------------------------------------------

// The picture fills the rectangle without keeping its proportions; the right column and the
// bottom row stay white.
TEST_F(ViewerTest, PictureIsStretchedOverTheCell) {
    for (const QSize source : {QSize(256, 192), QSize(60, 300)}) {
        SCOPED_TRACE(source.width());
        const QImage original = gradient(source.width(), source.height());
        const QImage thumb = thumbnail(encode(original, "jpg", 95), "Raw1.JPG", 128, 96);
        ASSERT_EQ(thumb.size(), QSize(128, 96));
        // The picture is stretched to 127 x 95, one pixel short of the cell on each side, ignoring
        // its own proportions.
        const QImage expected =
            original.scaled(127, 95, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(difference(thumb.copy(0, 0, 127, 95), expected, 0, 95).mean, 3.0);
        for (int x = 0; x < 128; ++x)
            EXPECT_EQ(thumb.pixel(x, 95), qRgb(255, 255, 255));
        for (int y = 0; y < 96; ++y)
            EXPECT_EQ(thumb.pixel(127, y), qRgb(255, 255, 255));
    }
}

// Without a picture the 32 x 32 icon sits at ((w - 32) / 2, (h - 32) / 2) on a white bitmap.
TEST_F(ViewerTest, IconThumbnailIsCentred) {
    struct Case {
        const char* name;
        QSize size;
        QPoint corner;
    };
    // For example 65 x 47 puts the icon at ((65 - 32) / 2, (47 - 32) / 2) = (16, 7), and 20 x 20
    // at (-6, -6), where the icon is clipped at every edge.
    const Case cases[] = {
        {"Raw00003.DOC", {128, 96}, {48, 32}},
        {"Raw00004.JPG", {65, 47}, {16, 7}},
        {"Raw00005.XYZ", {20, 20}, {-6, -6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage thumb = MakeThumbnail(nullptr, c.name, c.size.width(), c.size.height());
        ASSERT_EQ(thumb.size(), c.size);
        const QRect cell(c.corner, QSize(32, 32));
        bool drawnInside = false;
        for (int y = 0; y < thumb.height(); ++y)
            for (int x = 0; x < thumb.width(); ++x) {
                const bool white = thumb.pixel(x, y) == qRgb(255, 255, 255);
                if (!cell.contains(x, y))
                    ASSERT_TRUE(white) << x << "," << y;
                else if (!white)
                    drawnInside = true;
            }
        EXPECT_TRUE(drawnInside);
    }
    // A cell with zero width gives a null image instead of a bitmap.
    EXPECT_TRUE(MakeThumbnail(nullptr, "a.DOC", 0, 96).isNull());
}

// --- Thumbnail cache ------------------------------------------------------------------------

TEST_F(ViewerTest, ThumbnailListReplacesRoundRobinWhenFull) {
    constexpr std::size_t kMax = TThumbnailList::kMaxThumbs;
    // 2 * kMax + 1 files are enough to fill the list, wrap the cursor once and replace entry 0 a
    // second time.
    std::vector<testsupport::UncopiedFile> files(2 * kMax + 1);
    TThumbnailList list;
    auto get = [&list](const TCustomFile& file, int size = 4) -> const QImage& {
        return list.GetThumbnail(nullptr, "Raw.DOC", &file, size, size);
    };

    for (std::size_t i = 0; i < kMax; ++i)
        get(files[i]);
    ASSERT_EQ(list.count(), kMax);
    EXPECT_EQ(list.cursor(), 0u);

    // A cached file gets its first bitmap back, whatever size is asked for.
    const QImage& cached = get(files[5], 16);
    // The same reference as entry 5's bitmap comes back, still 4 x 4, so a hit never redraws at
    // the new size.
    EXPECT_EQ(&cached, &list.entry(5).bitmap());
    EXPECT_EQ(cached.size(), QSize(4, 4));

    // The 2049th file replaces entry 0, the 2050th entry 1; an evicted file comes back as new.
    const QImage& replaced = get(files[kMax]);
    EXPECT_EQ(&replaced, &list.entry(0).bitmap());
    EXPECT_EQ(list.entry(0).file(), &files[kMax]);
    get(files[kMax + 1]);
    EXPECT_EQ(list.entry(1).file(), &files[kMax + 1]);
    get(files[0]);
    EXPECT_EQ(list.entry(2).file(), &files[0]);
    EXPECT_EQ(list.cursor(), 3u);
    EXPECT_EQ(list.count(), kMax);

    // Together with the three replacements above, files kMax + 2 to 2 * kMax - 2 make kMax
    // replacements, so the cursor wraps back to 0; files[2 * kMax - 1] is never asked for.
    for (std::size_t i = kMax + 2; i < 2 * kMax - 1; ++i)
        get(files[i]);
    EXPECT_EQ(list.cursor(), 0u);  // after 2048 replacements
    EXPECT_EQ(list.entry(kMax - 1).file(), &files[2 * kMax - 2]);
    get(files[2 * kMax]);
    EXPECT_EQ(list.entry(0).file(), &files[2 * kMax]);

    // Clear empties the list and resets the cursor, so the next new file goes to entry 0 again.
    list.Clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.cursor(), 0u);
    get(files[1]);
    EXPECT_EQ(list.entry(0).file(), &files[1]);
}

}  // namespace
