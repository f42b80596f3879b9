// Headless scan of an image file by the Mac program's scan loop: reads the image in runs of
// SECTORS (default 128) and recovers every found file into OUTDIR, as the scan window does,
// without thumbnails.
// Usage: macscanbench --mode photos|videos|files [--sectors N] IMAGE OUTDIR
// Last line on standard output: files N bytes B seconds S MBps R

#include "carving/filsigdb.h"
#include "carving/imagedet.h"
#include "mac/engine/GStorageDevice.h"
#include "mac/engine/MPEGDet.h"
#include "mac/engine/MacDetection.h"
#include "mac/engine/MacLog.h"
#include "mac/engine/ScanLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Exits with 2 on bad arguments, which keeps them apart from the 1 returned when opening, creating
// or loading fails.
int usage() {
    std::fprintf(stderr,
                 "usage: macscanbench --mode photos|videos|files [--sectors N] IMAGE OUTDIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    // The arguments after the program name come in a fixed order: four for "--mode M IMAGE
    // OUTDIR", six when "--sectors N" stands between the mode and IMAGE.
    if (args.size() != 4 && args.size() != 6)
        return usage();
    if (args[0] != "--mode")
        return usage();
    ScanSettings settings;
    if (args[1] == "photos")
        settings.scanType = kScanPhotos;
    else if (args[1] == "videos")
        settings.scanType = kScanVideos;
    else if (args[1] == "files")
        settings.scanType = kScanFiles;
    else
        return usage();
    int next = 2;
    if (args.size() == 6) {
        if (args[2] != "--sectors")
            return usage();
        // A value that is not a number reads as 0 and becomes 1, and 5000 becomes 2000.
        settings.secAtOnce = std::clamp(args[3].toInt(), 1, 2000);
        next = 4;
    }
    const QString image = args[next];
    settings.destination = QDir(args[next + 1]).absolutePath();
    settings.thumbnails = false;
    if (!QDir().mkpath(settings.destination)) {
        std::fprintf(stderr, "macscanbench: cannot create %s\n", qUtf8Printable(args[next + 1]));
        return 1;
    }
    // Every log message is dropped while this object lives, which is until main returns.
    ScopedMacLogSink quiet([](const QString&) {});

    TFileSigDataBase db(MacSignatureDatabaseRules());
    // Only the files mode needs the signature database, read from filsigdm.dat beside this
    // program; a failed load exits with 1 and prints nothing.
    if (settings.scanType == kScanFiles) {
        db.fileName = QCoreApplication::applicationDirPath() + "/filsigdm.dat";
        if (!db.reload())
            return 1;
        db.buildIndex();
    }
    TImageDetection imgdet({}, MacImageDetectionRules());
    MPEGDet mpegdet;
    mac::GStorageDevice device;
    device.setFilePath(image.toStdString());
    device.setBytesPerSector(512);
    // The sector count rounds down, so a trailing partial sector is never read: a 1000-byte image
    // gives one sector.
    device.setTotalSec(static_cast<std::uint64_t>(QFileInfo(image).size()) / 512);
    if (!device.openDevice(false, false)) {
        std::fprintf(stderr, "macscanbench: %s\n", device.lastError().c_str());
        return 1;
    }

    // The clock covers only the scan and its finish, not the database load or the device opening.
    const auto start = std::chrono::steady_clock::now();
    ScanLoop loop(device, {db, imgdet, mpegdet}, settings, {});
    while (loop.step()) {
    }
    loop.finishScan();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    device.closeDevice();

    std::int64_t bytes = 0;
    // A listed file that no longer exists adds 0 bytes.
    for (const QString& f : loop.fileList())
        bytes += QFileInfo(f).size();
    // The rate counts the scanned image, not the recovered bytes.
    const double imageBytes = static_cast<double>(device.totalSec()) * 512;
    std::printf("files %d bytes %lld seconds %.3f MBps %.1f\n", loop.recovered(),
                static_cast<long long>(bytes), seconds, imageBytes / 1e6 / seconds);
    // Exits with 0 only when no write failed and no file was cut.
    return loop.writeFailures() == 0 && loop.cutFiles() == 0 ? 0 : 1;
}
