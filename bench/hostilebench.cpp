// Work bounds on hostile copies, headless.
//
//   hostilebench [scans]
//
// 1. A progressive 4000 x 3000 grey JPEG file of `scans` tiny scans (default 2000): the time
//    the loader takes and how many scans it read before giving up.
// 2. A sparse 1 GiB ".CRW" copy whose heap ends at 64 KiB: the time photo finishing takes to
//    find that end and cut the copy back, walking back from the photo cap, and (for comparison)
//    from the end of the copy.

#include "carving/imagedet.h"
#include "pictures/JpegLoader.h"
#include "support/ScanBombJpeg.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

void putLe(QByteArray& b, qsizetype at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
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
    return 0;
}
