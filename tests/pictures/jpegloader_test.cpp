// The picture loader's bounds for thumbnails: pictures decoded at the smallest scale that still
// covers a box, a file claiming a huge picture refused before its working memory is taken, and
// a decode the caller stops.

#include "pictures/JpegLoader.h"
#include "support/ScanBombJpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <cstdlib>

#include <gtest/gtest.h>

namespace {

TJpegPicture load(QByteArray bytes, const TJpegRequest& request) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadJpeg(buffer, request);
}

QByteArray written(int width, int height, bool progressive) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

TEST(JpegLoader, DecodesAtTheSmallestScaleCoveringTheBox) {
    const struct {
        int width, height;
        QSize box;
        QSize picture;
    } cases[] = {
        {640, 480, {80, 60}, {80, 60}},      // exactly 1/8
        {640, 480, {81, 70}, {160, 120}},    // one pixel more needs 2/8
        {640, 480, {128, 96}, {160, 120}},   // the thumbnail cell
        {640, 480, {128, 200}, {160, 120}},  // the width binds
        {480, 640, {128, 96}, {120, 160}},   // the height binds: 72 x 96 shown
        {643, 481, {80, 60}, {81, 61}},      // the library rounds up
        {640, 480, {600, 450}, {640, 480}},  // 7/8 is too small
        {100, 60, {128, 96}, {100, 60}},     // smaller than the box: never enlarged
        {640, 480, {}, {640, 480}},          // no box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " in " << c.box.width()
                                        << "x" << c.box.height());
        for (const bool progressive : {false, true}) {
            const TJpegPicture p = load(written(c.width, c.height, progressive), {c.box, {}});
            ASSERT_FALSE(p.image.isNull()) << p.message.toStdString();
            EXPECT_EQ(p.image.size(), c.picture);
            const QColor middle = p.image.pixelColor(p.image.width() / 2, p.image.height() / 2);
            const QColor cyan(Qt::darkCyan);
            EXPECT_LE(std::abs(middle.red() - cyan.red()) +
                          std::abs(middle.green() - cyan.green()) +
                          std::abs(middle.blue() - cyan.blue()),
                      12);
        }
    }
}

// A file of 1.4 KB claiming 30,000 x 30,000 pixels: a progressive decode would hold 2.7 GB of
// coefficients at any scale. Scaled for a thumbnail it is refused for its working memory before
// any is taken, at full size for its picture; a smaller claim within the working memory is
// decoded at the box's scale.
TEST(JpegLoader, HugeProgressiveClaimsAreBounded) {
    const QByteArray bomb = testsupport::hugeProgressiveJpeg(30000, 30000);
    EXPECT_LT(bomb.size(), 1500);
    const struct {
        QSize box;
        const char* message;
    } cases[] = {
        {{128, 96}, "the picture needs more than 1024 MB of working memory"},
        {{}, "picture of 30000 x 30000 pixels is too big"},
    };
    for (const auto& c : cases) {
        const TJpegPicture p = load(bomb, {c.box, {}});
        EXPECT_TRUE(p.image.isNull());
        EXPECT_EQ(p.message.toStdString(), c.message);
    }
    const TJpegPicture small = load(testsupport::hugeProgressiveJpeg(2000, 1600), {{128, 96}, {}});
    ASSERT_FALSE(small.image.isNull()) << small.message.toStdString();
    EXPECT_EQ(small.image.size(), QSize(250, 200));
    EXPECT_GE(small.warnings, 1) << "the data is cut short";
}

// The caller's stop is asked while the decode runs and ends it without a picture.
TEST(JpegLoader, StopEndsTheDecode) {
    const QByteArray file = written(640, 480, true);
    int asked = 0;
    const TJpegPicture stopped = load(file, {{}, [&asked] { return ++asked >= 3; }});
    EXPECT_TRUE(stopped.image.isNull());
    EXPECT_EQ(stopped.message.toStdString(), "the decoding was stopped");
    EXPECT_EQ(asked, 3);

    asked = 0;
    const TJpegPicture whole = load(file, {{}, [&asked] { return ++asked < 0; }});
    EXPECT_FALSE(whole.image.isNull());
    EXPECT_GT(asked, 3);
}

}  // namespace
