// Thumbnail speed and cache memory, headless.
//
//   thumbbench [count]
//
// Writes a 4000 x 3000 JPEG picture (12 megapixels) to a temporary folder, makes count
// thumbnails of 128 x 96 from it (default 20), then fills a thumbnail list to its 2048 entries
// from a 640 x 480 picture. Prints the figures on one line each; run under /usr/bin/time -v for
// the peak memory as the system sees it.
//
//   thumbbench bomb SIDE [qt]
//
// Writes a progressive JPEG file of about 1.4 KB claiming SIDE x SIDE pixels and makes the
// thumbnail of the Mac scan window from it (or, with "qt", what Qt's reader makes of it at the
// cell's size). Prints the time and the result; run under /usr/bin/time -v for the peak memory.

#include "mac/app/ContentThumbnail.h"
#include "mac/app/MainWindow.h"
#include "pictures/JpegLoader.h"
#include "recovery/app/viewer.h"
#include "recovery/engine/CustomFile.h"
#include "support/ScanBombJpeg.h"
#include "support/UncopiedFile.h"

#include <sys/resource.h>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>
#include <vector>

namespace {

// A picture with smooth colour and fine grain, so that it compresses like a photograph.
QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(12345);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = static_cast<int>(random() % 24);
            line[x] = qRgb((x * 255 / width + grain) & 0xFF, (y * 255 / height + grain) & 0xFF,
                           ((x + y) * 255 / (width + height) + grain) & 0xFF);
        }
    }
    return image;
}

bool writeJpeg(const QImage& image, const QString& path) {
    QImageWriter writer(path, "jpg");
    writer.setQuality(90);
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path),
                 qPrintable(writer.errorString()));
    return false;
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int bomb(int side, bool qtReader) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Raw00001.JPG");
    QFile file(path);
    const QByteArray bytes = testsupport::hugeProgressiveJpeg(side, side);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    file.close();
    const QSize cell(MainWindow::kCellWidth, MainWindow::kCellHeight - MainWindow::kTitleHeight);
    QElapsedTimer timer;
    timer.start();
    QImage picture;
    QString why;
    if (qtReader) {
        QImageReader reader(path);
        const QSize full = reader.size();
        if (full.isValid())
            reader.setScaledSize(full.scaled(cell, Qt::KeepAspectRatio));
        picture = reader.read();
        why = reader.errorString();
    } else {
        picture = ContentThumbnail(
            path, cell, [] { return false; }, why);
    }
    std::printf(
        "%s, %lld-byte file claiming %d x %d: %.3f s, %s; peak RSS %ld KB\n",
        qtReader ? "Qt's reader" : "scan window", static_cast<long long>(bytes.size()), side, side,
        double(timer.nsecsElapsed()) / 1e9,
        picture.isNull()
            ? qPrintable("no picture: " + why)
            : qPrintable(
                  QStringLiteral("picture %1 x %2").arg(picture.width()).arg(picture.height())),
        peakRssKb());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 2 && std::string_view(argv[1]) == "bomb")
        return bomb(std::atoi(argv[2]), argc > 3 && std::string_view(argv[3]) == "qt");
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString big = dir.filePath("Raw00001.JPG");
    const QString small = dir.filePath("Raw00002.JPG");
    if (!writeJpeg(photoLike(4000, 3000), big) || !writeJpeg(photoLike(640, 480), small))
        return 1;
    std::printf(
        "12 MP file: %lld bytes; 640x480 file: %lld bytes; peak RSS after writing: %ld KB\n",
        QFile(big).size(), QFile(small).size(), peakRssKb());

    // Decoding alone, and whole thumbnails.
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        QFile file(big);
        if (!file.open(QIODevice::ReadOnly) || LoadJpeg(file).image.isNull())
            return 1;
    }
    const double decodeSeconds = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    for (int i = 0; i < count; ++i) {
        QFile file(big);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        if (MakeThumbnail(&file, big, 128, 96).isNull())
            return 1;
    }
    const double thumbSeconds = double(timer.nsecsElapsed()) / 1e9;
    // The peer: Qt's own JPEG reader on the same file, full size, default settings.
    timer.restart();
    for (int i = 0; i < count; ++i) {
        QImageReader reader(big);
        if (reader.read().isNull())
            return 1;
    }
    const double peerSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf(
        "12 MP: %d decodes %.3f s (%.2f per s); %d thumbnails 128x96 %.3f s (%.2f per s); "
        "Qt's reader %.2f per s (decodes %.2fx, thumbnails %.2fx its speed); peak RSS %ld KB\n",
        count, decodeSeconds, count / decodeSeconds, count, thumbSeconds, count / thumbSeconds,
        count / peerSeconds, peerSeconds / decodeSeconds, peerSeconds / thumbSeconds, peakRssKb());

    // The cache filled to its limit.
    std::vector<testsupport::UncopiedFile> files(TThumbnailList::kMaxThumbs);
    TThumbnailList list;
    std::uint64_t bitmapBytes = 0;
    timer.restart();
    for (auto& found : files) {
        QFile file(small);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        bitmapBytes += static_cast<std::uint64_t>(
            list.GetThumbnail(&file, small, &found, 128, 96).sizeInBytes());
    }
    const double fillSeconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf(
        "cache: %zu entries of 128x96 from 640x480 in %.3f s (%.1f per s); bitmaps %llu "
        "bytes; peak RSS %ld KB\n",
        list.count(), fillSeconds, double(list.count()) / fillSeconds,
        static_cast<unsigned long long>(bitmapBytes), peakRssKb());
    return 0;
}
