// The scan count of a JPEG file read from its markers agrees with the scans the decoder reads,
// on files Qt writes (baseline and progressive, with a thumbnail inside) and on scan bombs, and
// stops one beyond the limit.

#include "pictures/JpegScans.h"
#include "pictures/JpegLoader.h"
#include "support/ScanBombJpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

namespace {

// The red pixel at column y of each row gives the grey picture some detail to encode, and
// progressive asks the writer for a file of several scans.
QByteArray written(QImage::Format format, bool progressive) {
    QImage image(40, 30, format);
    image.fill(Qt::gray);
    for (int y = 0; y < image.height(); ++y)
        image.setPixelColor(y % image.width(), y, QColor(Qt::red));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// Views the bytes as an unsigned span without copying; the default limit is the program's own scan
// cap.
int counted(const QByteArray& b, int limit = kMaxJpegScans) {
    return CountJpegScans(
        std::span(reinterpret_cast<const std::uint8_t*>(b.constData()), std::size_t(b.size())),
        limit);
}

// The scan count the loader reports after a real decode, used as the reference for the marker
// count.
int decoded(QByteArray b) {
    QBuffer buffer(&b);
    buffer.open(QIODevice::ReadOnly);
    return LoadJpeg(buffer).scans;
}

TEST(JpegScans, CountAgreesWithTheDecoder) {
    // An APP segment holding a whole JPEG file (as an EXIF thumbnail does) adds no scans.
    QByteArray withThumbnail = written(QImage::Format_RGB32, false);
    const QByteArray inner = written(QImage::Format_Grayscale8, false);
    // An APP1 marker followed by a big-endian length that counts its own two bytes plus the inner
    // file.
    QByteArray app1("\xFF\xE1", 2);
    app1.append(char((inner.size() + 2) >> 8)).append(char((inner.size() + 2) & 0xFF));
    // Inserted at offset 2, right after the outer start marker, so the inner file's scans sit
    // inside a segment the counter must skip over whole.
    withThumbnail.insert(2, app1 + inner);
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"baseline colour", written(QImage::Format_RGB32, false)},
        {"baseline grey", written(QImage::Format_Grayscale8, false)},
        {"progressive colour", written(QImage::Format_RGB32, true)},
        {"progressive grey", written(QImage::Format_Grayscale8, true)},
        {"thumbnail inside", withThumbnail},
        {"ten tiny scans", testsupport::scanBombJpeg(10)},
        {"as many scans as allowed", testsupport::scanBombJpeg(kMaxJpegScans)},
        {"one scan more", testsupport::scanBombJpeg(kMaxJpegScans + 1)},
        {"thousands of scans", testsupport::scanBombJpeg(4000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(counted(c.bytes), 1);
        // The files past the limit are in this list too, so the decoder must also stop at the
        // limit plus one.
        EXPECT_EQ(counted(c.bytes), decoded(c.bytes));
    }
    EXPECT_GT(counted(written(QImage::Format_RGB32, true)), 1);
    // Counting ends one scan beyond the limit: 4000 scans count as kMaxJpegScans + 1, and with a
    // limit of 7 they count as 8.
    EXPECT_EQ(counted(testsupport::scanBombJpeg(4000)), kMaxJpegScans + 1);
    EXPECT_EQ(counted(testsupport::scanBombJpeg(4000), 7), 8);
}

// A scan marker with a readable length counts even when its header is cut short, while a cut
// length, a length below two or bytes that are not a marker give 0.
TEST(JpegScans, CutAndForeignBytes) {
    const QByteArray progressive = written(QImage::Format_RGB32, true);
    const struct {
        const char* what;
        QByteArray bytes;
        int scans;
    } cases[] = {
        {"empty", {}, 0},
        {"no start marker", QByteArray("GIF89a", 6), 0},
        {"start marker only", QByteArray("\xFF\xD8", 2), 0},
        {"cut inside a segment length", QByteArray("\xFF\xD8\xFF\xDA\x00", 5), 0},
        {"a scan header cut short", QByteArray("\xFF\xD8\xFF\xDA\x00\x08\x01", 7), 1},
        {"a length below two", QByteArray("\xFF\xD8\xFF\xDA\x00\x01", 6), 0},
        {"garbage where a marker stands", QByteArray("\xFF\xD8\x12\x34\xFF\xDA\x00\x02", 8), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(counted(c.bytes), c.scans);
    }
    // A file cut after its first scans counts those.
    const int cut = counted(progressive.left(progressive.size() / 2));
    EXPECT_GE(cut, 1);
    EXPECT_LT(cut, counted(progressive));
}

}  // namespace
