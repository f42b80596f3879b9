// Work bounds on hostile copies, headless.
//
//   hostilebench [scans]
//
// 1. A progressive 4000 x 3000 grey JPEG file of `scans` tiny scans (default 2000): the time
//    the loader takes and how many scans it read before giving up.
// 2. A sparse 1 GiB ".CRW" copy whose heap ends at 64 KiB: the time photo finishing takes to
//    find that end and cut the copy back, walking back from the photo cap, and (for comparison)
//    from the end of the copy.
// 3. An 8000 x 8000 PCX picture of 256 colours with one data byte: the time the reader takes to
//    finish it (the missing lines are not decoded byte by byte).
// 4. A 62-byte TIFF copy whose strip entry claims 0xFFFFFFFF one-byte values, finished with the
//    Mac program's rules (no strip limit), beside the same copy claiming one value.
// 5. A progressive 1000 x 1000 JPEG file of 4000 tiny scans: the Mac thumbnail's look at its
//    scans, beside what decoding it for a thumbnail takes (what the window did before).

#include "carving/imagedet.h"
#include "mac/engine/MacDetection.h"
#include "pictures/JpegLoader.h"
#include "pictures/JpegScans.h"
#include "pictures/PCX.h"
#include "support/ScanBombJpeg.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void putLe(QByteArray& b, qsizetype at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// An 8-bit, one-plane PCX file of width x height whose data is one byte (one pixel of colour 1).
QByteArray nearlyEmptyPcx(int width, int height) {
    QByteArray b(128, '\0');
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    putLe(b, 8, static_cast<std::uint32_t>(width - 1), 2);
    putLe(b, 10, static_cast<std::uint32_t>(height - 1), 2);
    b[65] = 1;
    putLe(b, 66, static_cast<std::uint32_t>(width + width % 2), 2);
    b.append('\x01');
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const int scans = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;

    QElapsedTimer timer;
    // The most the loader decodes, and the file it gives up on.
    for (const int n : {kMaxJpegScans, scans}) {
        QByteArray jpeg = testsupport::scanBombJpeg(n, 4000, 3000);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::ReadOnly);
        timer.start();
        const TJpegPicture picture = LoadJpeg(buffer);
        std::printf(
            "JPEG of %d scans (%lld bytes, 4000 x 3000): %.3f s, %d scans read, picture: %s\n", n,
            static_cast<long long>(jpeg.size()), double(timer.nsecsElapsed()) / 1e9, picture.scans,
            picture.image.isNull() ? "none" : "made");
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.filePath("Raw00001.CRW");
    {
        // Heap from 26 to 64 KiB; its directory (one entry) ends where the offset field stands.
        constexpr std::uint32_t kEnd = 64 * 1024;
        constexpr std::uint32_t kField = kEnd - 4;
        constexpr std::uint32_t kDirectory = kField - 12;
        QByteArray head(kEnd, '\x33');
        head.replace(0, 14, QByteArray("II\x1A\0\0\0HEAPCCDR", 14));
        putLe(head, kDirectory, 1, 2);
        putLe(head, kField, kDirectory - 26, 4);
        QFile copy(path);
        if (!copy.open(QIODevice::WriteOnly) || copy.write(head) != head.size() ||
            !copy.resize(qint64{1} << 30))
            return 1;
    }
    // With the cap of a photo scan, and with a cap as long as the copy (a walk from its end).
    for (const std::int64_t cap : {std::int64_t{0}, std::int64_t{1} << 30}) {
        QFile copy(path);
        if (!copy.open(QIODevice::ReadWrite) || !copy.resize(qint64{1} << 30))
            return 1;
        copy.close();
        TImageDetection detector;
        if (cap > 0)
            detector.setPhotoSizeCap(cap);
        timer.restart();
        detector.finishFile(path);
        std::printf(
            "CRW copy of 1 GiB ending at 64 KiB, walk from %s: %.3f s, length afterwards "
            "%lld\n",
            cap > 0 ? "its end" : "the photo cap", double(timer.nsecsElapsed()) / 1e9,
            static_cast<long long>(QFileInfo(path).size()));
    }

    QByteArray pcx = nearlyEmptyPcx(8000, 8000);
    QBuffer pcxBuffer(&pcx);
    pcxBuffer.open(QIODevice::ReadOnly);
    timer.restart();
    const TPCXPicture picture = LoadPCX(pcxBuffer);
    std::printf("PCX of 8000 x 8000 with one data byte: %.3f s, picture: %s\n",
                double(timer.nsecsElapsed()) / 1e9, picture.image.isNull() ? "none" : "made");

    // 4. The hostile strip entry and its peer.
    for (const std::uint32_t count : {1u, 0xFFFFFFFFu}) {
        QByteArray tiff(62, '\0');
        tiff.replace(0, 8, QByteArray("II\x2A\0\x08\0\0\0", 8));
        putLe(tiff, 8, 2, 2);
        putLe(tiff, 10, 273, 2);  // strip offsets, type 0 (one byte each)
        putLe(tiff, 14, count, 4);
        putLe(tiff, 22, 279, 2);  // strip byte counts, one long
        putLe(tiff, 24, 4, 2);
        putLe(tiff, 26, 1, 4);
        putLe(tiff, 30, 40, 4);
        const QString tif = dir.filePath("Raw00002.TIF");
        QFile copy(tif);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::Truncate) || copy.write(tiff) != 62)
            return 1;
        copy.close();
        TImageDetection detector({}, MacImageDetectionRules());
        timer.restart();
        detector.finishFile(tif);
        std::printf("62-byte TIFF, strip entry of %u values, Mac rules: %.6f s\n", count,
                    double(timer.nsecsElapsed()) / 1e9);
    }

    // 5. The scan bomb as a thumbnail: counting its scans, and decoding it.
    {
        QByteArray bomb = testsupport::scanBombJpeg(4000, 1000, 1000);
        timer.restart();
        const int counted =
            CountJpegScans(std::span(reinterpret_cast<const std::uint8_t*>(bomb.constData()),
                                     static_cast<std::size_t>(bomb.size())),
                           kMaxJpegScans);
        const double look = double(timer.nsecsElapsed()) / 1e9;
        QBuffer buffer(&bomb);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "jpeg");
        reader.setScaledSize(QSize(100, 80));
        timer.restart();
        const QImage decoded = reader.read();
        const double decode = double(timer.nsecsElapsed()) / 1e9;
        std::printf(
            "JPEG of 4000 scans (%lld bytes, 1000 x 1000) as a thumbnail: scans counted "
            "(%d, stopped past %d) in %.6f s; decoding it took %.3f s (%s), %.0fx "
            "longer\n",
            static_cast<long long>(bomb.size()), counted, kMaxJpegScans, look, decode,
            decoded.isNull() ? "no picture" : "picture made", decode / look);
    }
    return 0;
}
