// Headless scan of an image file: opens it as the image device, mounts it, runs the full scan
// in the chosen mode and recovers every found file into OUTDIR, as the program does, with
// progress on standard error and read errors answered with Ignore.
// Usage: scanbench --mode photos|videos|files IMAGE OUTDIR
// Last line on standard output: files N bytes B seconds S MBps R
// (B: bytes of the recovered files; S: mount, scan and recovery; R: image megabytes per second)

#include "carving/filsigdb.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/Prompt.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/HeadlessScanHost.h"
#include "recovery/engine/RetryQuestion.h"
#include "recovery/engine/StatusDialogModel.h"
#include "recovery/engine/devices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Prints the progress window's state at most four times a second.
class ConsoleHost : public HeadlessScanHost {
public:
    void PumpMessages() override {
        const auto now = Clock::now();
        if (now - lastPrint_ < std::chrono::milliseconds(250))
            return;
        lastPrint_ = now;
        const std::int64_t max = StatusDialog->ProgressMax;
        const std::int64_t pos = StatusDialog->ProgressPos;
        std::fprintf(stderr, "\r%s %lld/%lld (%d%%), %zu files   ",
                     qUtf8Printable(StatusDialog->Title()), static_cast<long long>(pos),
                     static_cast<long long>(max), max > 0 ? static_cast<int>(pos * 100 / max) : 0,
                     count());
    }

private:
    Clock::time_point lastPrint_{};
};

int usage() {
    std::fprintf(stderr, "usage: scanbench --mode photos|videos|files IMAGE OUTDIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 5 || std::strcmp(argv[1], "--mode") != 0)
        return usage();
    int mode = 0;
    if (std::strcmp(argv[2], "photos") == 0)
        mode = static_cast<int>(ScanMode::RecoverPhotos);
    else if (std::strcmp(argv[2], "videos") == 0)
        mode = static_cast<int>(ScanMode::RecoverVideos);
    else if (std::strcmp(argv[2], "files") == 0)
        mode = static_cast<int>(ScanMode::RecoverFiles);
    else
        return usage();
    const QString image = QString::fromLocal8Bit(argv[3]);
    const QString outDir = QDir(QString::fromLocal8Bit(argv[4])).absolutePath();

    // No one to ask: the partition question is answered No, every other box with its first
    // button; each is shown on standard error.
    platform::ScopedPromptHandler prompts([](const platform::PromptRequest& r) {
        std::fprintf(stderr, "\n[box] %s\n", qUtf8Printable(r.text));
        return r.buttons == platform::PromptButtons::YesNo ? platform::PromptResult::No
                                                           : platform::PromptResult::Ok;
    });
    ScopedRetryQuestionHandler retries([](const std::string& text, const std::string&) {
        std::fprintf(stderr, "\n[read error, ignored] %s\n", text.c_str());
        return TRetryChoice::Ignore;
    });
    platform::ScopedFileDialogHandler dialogs(
        [&image](const platform::FileDialogRequest&) { return std::optional<QString>(image); });

    ConsoleHost host;
    ScopedScanHost hostScope(host);
    TFileSigDataBase db;
    if (mode == static_cast<int>(ScanMode::RecoverFiles)) {
        db.fileName = QCoreApplication::applicationDirPath() + "/filsigdm.dat";
        if (!db.reload())
            return 1;
        db.buildIndex();
        host.setFileSigDb(&db);
    }

    TDevice device;
    device.accessKind = TAccessKind::ImageFile;
    device.driveNumber = -1;
    device.mediaKind = TMediaKind::Removable;
    device.bytesPerSector = 512;
    device.name = image;
    if (!device.openImageFile()) {
        std::fprintf(stderr, "scanbench: cannot use %s\n", qUtf8Printable(image));
        return 1;
    }
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "scanbench: cannot create %s\n", qUtf8Printable(outDir));
        return 1;
    }

    const auto start = Clock::now();
    device.mountFileSystem();
    const auto scanStart = Clock::now();
    device.fullScan(mode);
    const double scanSeconds = secondsSince(scanStart);
    const auto recoverStart = Clock::now();
    device.recoverFiles(host.files(), outDir + "/", mode);
    const double recoverSeconds = secondsSince(recoverStart);
    const double seconds = secondsSince(start);

    std::int64_t bytes = 0;
    for (const TCustomFile* f : host.files())
        bytes += QFileInfo(outDir + "/" + f->name).size();
    const double imageBytes = static_cast<double>(device.totalSec) * device.bytesPerSector;
    std::fprintf(stderr, "\nread-ahead %u sectors; scan %.3f s (%.1f MB/s); recovery %.3f s\n",
                 device.readAhead, scanSeconds, imageBytes / 1e6 / scanSeconds, recoverSeconds);
    std::printf("files %zu bytes %lld seconds %.3f MBps %.1f\n", host.count(),
                static_cast<long long>(bytes), seconds, imageBytes / 1e6 / seconds);
    return 0;
}
