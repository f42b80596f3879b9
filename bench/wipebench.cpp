// wipebench --method N FILE: overwrites an existing regular file with wipe method N (0 to 13)
// and ends with one line "bytes B seconds S MBps R" (B the bytes written by all passes, R in
// 10^6 bytes per second). The file is opened as the wiping program opens what it wipes: the
// passes write unbuffered where the file system takes it, and the flush (fdatasync) that ends
// every pass puts the pass on the medium (on a card served by a FUSE daemon, with the card's
// medium flushed after it, as the program does).
//
// wipebench --files N PATH...: wipes and deletes the files and folders through the wiping
// program's own file wipe (CWipeEngine::StartDelete: its checks, the walk, the clean-up of the
// names on FAT or NTFS, the summary), the confirmation answered yes. It prints the Output lines,
// every message on standard error, "certified PATH" for each path of the summary's list, and at
// the end "files F bytes B seconds S MBps R" (F the files deleted, B the bytes of main data
// all passes went over). Exit code 0 when the summary was shown and lists every path given.
//
// wipebench --free-space N MOUNTPOINT: wipes the free space of the mounted volume as the wiping
// program's free-space wipe does (fill files in "WipeSpace" overwritten with method N, deleted,
// then the FAT or NTFS metadata clean-up), headless, every message on standard error, and at the
// end "free B seconds S MBps R" (B the free bytes at the start). Exit code 0 when the wipe ended
// with "Wipe is Complete".

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/base/FileIo.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/VolumeLabel.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/WipeEngineHost.h"
#include "wiper/engine/WipeProgressWindow.h"
#include "wiper/engine/files/FileWiper.h"
#include "wiper/engine/methods/WipeMethodTable.h"
#include "wiper/engine/passes/FdWipeFile.h"
#include "wiper/engine/volumes/VolumeSourceFlush.h"

namespace {

// Counts the bytes the passes write.
class CountingFile : public FdWipeFile {
public:
    using FdWipeFile::FdWipeFile;
    std::int64_t write(const std::uint8_t* data, std::size_t length) override {
        const std::int64_t n = FdWipeFile::write(data, length);
        if (n > 0)
            written += static_cast<std::uint64_t>(n);
        return n;
    }
    std::uint64_t written = 0;
};

int usage() {
    std::fprintf(stderr,
                 "usage: wipebench --method N FILE\n"
                 "       wipebench --files N PATH...\n"
                 "       wipebench --free-space N MOUNTPOINT   (N from 0 to %d)\n",
                 kWipeMethodCount - 1);
    return 2;
}

// The method index of the argument, or -1.
long methodArgument(const char* text) {
    char* end = nullptr;
    const long method = std::strtol(text, &end, 10);
    if (*text == 0 || *end != 0 || method < 0 || method >= kWipeMethodCount)
        return -1;
    return method;
}

// The program's windows for a file wipe without windows: the confirmation answered yes, the
// Output lines on standard output, the progress counted, the summary kept.
class BenchHost : public WipeEngineHost {
public:
    class Window : public WipeProgressWindow {
    public:
        explicit Window(BenchHost& host) : host_(host) {}
        void SetStatusTexts(const QString&, const QString&) override {}
        void AddProgress(std::uint64_t bytes) override { host_.progressed += bytes; }
        void UpdateElapsedTime() override {}
        void SetByteRange(std::uint64_t) override {}
        void SetCountText(const QString&) override {}
        void EnableCancel(bool) override {}
        void EndDialog() override {}

    private:
        BenchHost& host_;
    };

    void ShowOutputLine(const QString& line) override {
        const std::lock_guard lock(mutex_);
        std::printf("%s\n", qPrintable(line));
        ++outputLines;
    }
    void RefreshBrowser() override {}
    void EnableWipeCommands(bool) override {}
    bool ConfirmDelete(const CWipeMethod&, std::uint64_t, const QStringList&) override {
        return true;
    }
    std::unique_ptr<WipeProgressWindow> CreateProgressWindow(const QString&,
                                                             WipeEngineLink*) override {
        return std::make_unique<Window>(*this);
    }
    void ShowSummary(const WipeSummary& shown) override {
        const std::lock_guard lock(mutex_);
        summary = shown;
    }

    std::atomic<std::uint64_t> progressed = 0;
    // One Output line per deleted file.
    int outputLines = 0;
    std::optional<WipeSummary> summary;

private:
    std::mutex mutex_;
};

int wipeFiles(long method, int count, char** paths) {
    QTemporaryDir settings;
    if (!settings.isValid()) {
        std::fprintf(stderr, "wipebench: cannot create a temporary folder\n");
        return 1;
    }
    platform::IniProfile profile(settings.filePath(QStringLiteral("profile.ini")));
    SessionMethod session;
    const platform::ScopedPromptHandler prompts([](const platform::PromptRequest& request) {
        std::fprintf(stderr, "wipebench: %s\n", qPrintable(request.text));
        return platform::PromptResult::Ok;
    });
    QStringList selection;
    for (int i = 0; i < count; ++i)
        selection << QFileInfo(QFile::decodeName(paths[i])).absoluteFilePath();

    // The engine's own file wipe, as the program starts it: its checks, the walk, the metadata
    // clean-up and the summary.
    BenchHost host;
    CWipeEngine engine(profile, session);
    engine.SetHost(&host);
    const auto start = std::chrono::steady_clock::now();
    if (!engine.StartDelete(selection, static_cast<int>(method))) {
        std::fprintf(stderr, "wipebench: the wipe did not start\n");
        return 1;
    }
    while (engine.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("method %ld %s\n", method, qPrintable(engine.GetMethodName(method)));
    bool everyPath = host.summary.has_value();
    if (host.summary) {
        for (const QString& path : host.summary->paths)
            std::printf("certified %s\n", qPrintable(path));
        for (const QString& path : selection)
            everyPath = everyPath && host.summary->paths.contains(path);
    } else {
        std::fprintf(stderr, "wipebench: the wipe ended without a summary\n");
    }
    const std::uint64_t bytes = host.progressed.load();
    std::printf("files %d bytes %llu seconds %.3f MBps %.1f\n", host.outputLines,
                static_cast<unsigned long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0);
    return everyPath ? 0 : 1;
}

int wipeFreeSpace(long method, const char* mountPoint) {
    // The engine's profile in a folder of its own: the user's settings stay as they are.
    QTemporaryDir settings;
    if (!settings.isValid()) {
        std::fprintf(stderr, "wipebench: cannot create a temporary folder\n");
        return 1;
    }
    platform::IniProfile profile(settings.filePath(QStringLiteral("profile.ini")));
    SessionMethod session;
    session.m_bSessionMethod = true;
    session.m_nSessionMethod = static_cast<int>(method);
    std::mutex mutex;
    QStringList messages;
    const platform::ScopedPromptHandler prompts([&](const platform::PromptRequest& request) {
        std::fprintf(stderr, "wipebench: %s\n", qPrintable(request.text));
        const std::lock_guard lock(mutex);
        messages << request.text;
        return platform::PromptResult::Ok;
    });

    CWipeEngine engine(profile, session);
    const QString root = QFileInfo(QFile::decodeName(mountPoint)).absoluteFilePath();
    const auto start = std::chrono::steady_clock::now();
    if (!engine.StartWipeFreeSpace(root)) {
        std::fprintf(stderr, "wipebench: the free-space wipe of %s did not start\n", mountPoint);
        return 1;
    }
    while (engine.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("method %ld %s\n", method, qPrintable(engine.GetMethodName(method)));
    std::printf("free %llu seconds %.3f MBps %.1f\n",
                static_cast<unsigned long long>(engine.FreeBytes()), seconds,
                seconds > 0 ? static_cast<double>(engine.FreeBytes()) / 1e6 / seconds : 0.0);
    const std::lock_guard lock(mutex);
    return messages.contains(QStringLiteral("Wipe is Complete")) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--free-space") == 0) {
        const long method = methodArgument(argv[2]);
        return method < 0 ? usage() : wipeFreeSpace(method, argv[3]);
    }
    if (argc >= 4 && std::strcmp(argv[1], "--files") == 0) {
        const long method = methodArgument(argv[2]);
        return method < 0 ? usage() : wipeFiles(method, argc - 3, argv + 3);
    }
    if (argc != 4 || std::strcmp(argv[1], "--method") != 0)
        return usage();
    const long method = methodArgument(argv[2]);
    if (method < 0)
        return usage();

    const int fd = ::open(argv[3], O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "wipebench: cannot open %s for writing: %s\n", argv[3],
                     std::strerror(errno));
        return 1;
    }
    platform::FileHandle handle(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "wipebench: %s is not a regular file\n", argv[3]);
        return 1;
    }

    auto methods = CreateWipeMethods();
    CWipeMethod& chosen = *methods[static_cast<std::size_t>(method)];
    CountingFile file(fd);
    // As the program: a card served by a FUSE daemon has its medium flushed after each pass.
    file.setAfterFlush(
        VolumeSourceFlushFor(QFileInfo(QFile::decodeName(argv[3])).absoluteFilePath()));
    PassContext context;
    const auto start = std::chrono::steady_clock::now();
    const PassResult result = chosen.Wipe(file, static_cast<std::uint64_t>(st.st_size),
                                          QString::fromLocal8Bit(argv[3]), context);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!handle.close() && result.done()) {
        std::fprintf(stderr, "wipebench: closing %s failed: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    if (!result.done()) {
        std::fprintf(stderr, "wipebench: %s\n",
                     result.status == PassStatus::Stopped ? "stopped" : qPrintable(result.error));
        return 1;
    }
    std::printf("method %ld %s\n", method, qPrintable(chosen.GetName()));
    std::printf("bytes %llu seconds %.3f MBps %.1f\n",
                static_cast<unsigned long long>(file.written), seconds,
                seconds > 0 ? static_cast<double>(file.written) / 1e6 / seconds : 0.0);
    return 0;
}
