// wipebench --method N FILE: overwrites an existing regular file with wipe method N (0 to 13)
// and ends with one line "bytes B seconds S MBps R" (B the bytes written by all passes, R in
// 10^6 bytes per second). The file is opened as the wiping program opens what it wipes: the
// passes write unbuffered where the file system takes it, and the flush (fdatasync) that ends
// every pass puts the pass on the medium (on a card served by a FUSE daemon, with the card's
// medium flushed after it, as the program does).
//
// wipebench --files N PATH...: wipes and deletes the files and folders as the wiping program's
// file wipe does (streams, renames, deletion; a folder on FAT is removed at once, as there is
// no directory-entry scrubber here), printing one Output line per deleted file, every message
// on standard error, and at the end "files F bytes B seconds S MBps R" (B the bytes of the main
// data the passes went over). Exit code 0 when every path was wiped.
//
// wipebench --free-space N MOUNTPOINT: wipes the free space of the mounted volume as the wiping
// program's free-space wipe does (fill files in "WipeSpace" overwritten with method N, deleted,
// then the FAT or NTFS metadata clean-up), headless, every message on standard error, and at the
// end "free B seconds S MBps R" (B the free bytes at the start). Exit code 0 when the wipe ended
// with "Wipe is Complete".

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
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
#include "wiper/engine/FdWipeFile.h"
#include "wiper/engine/FileWiper.h"
#include "wiper/engine/VolumeSourceFlush.h"
#include "wiper/engine/WipeMethodTable.h"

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

// Counts the bytes the main data passes report.
class CountingProgress : public WipeProgress {
public:
    void SetStatusTexts(const QString&, const QString&) override {}
    void AddProgress(std::uint64_t bytes) override { total += bytes; }
    void UpdateElapsedTime() override {}
    std::uint64_t total = 0;
};

// One mount of /proc/self/mountinfo: where, of what type, from what source.
struct MountEntry {
    std::string point, type, source;
};

// Undoes the octal escapes of mountinfo ("\040" for a space).
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto octal = [&](std::size_t at) {
            return at < text.size() && text[at] >= '0' && text[at] <= '7';
        };
        if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The file-system name of the volume holding the path: "FAT", "NTFS" or the kernel's type.
QString volumeFileSystem(const QString& path) {
    const std::string where = QFileInfo(path).absoluteDir().canonicalPath().toStdString();
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return {};
    MountEntry best;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 2 >= fields.size())
            continue;
        const std::string point = unescape(fields[4].toStdString());
        const bool inside = where == point || point == "/" ||
                            (where.starts_with(point) && where[point.size()] == '/');
        if (inside && point.size() >= best.point.size())
            best = {point, fields[dash + 1].toStdString(),
                    unescape(fields[dash + 2].toStdString())};
    }
    std::string type = best.type;
    if (type == "fuse.fusefat")
        type = "vfat";
    else if (type == "fuse" || type == "fuseblk")
        type = platform::probeFileSystemType(best.source);
    if (type == "vfat" || type == "msdos" || type == "fat")
        return QStringLiteral("FAT");
    if (type == "ntfs" || type == "ntfs3")
        return QStringLiteral("NTFS");
    return QString::fromStdString(type);
}

int wipeFiles(long method, int count, char** paths) {
    auto methods = CreateWipeMethods();
    CountingProgress progress;
    FileWipeContext context;
    context.method = methods[static_cast<std::size_t>(method)].get();
    context.methodName = context.method->GetName();
    context.fileSystem = volumeFileSystem(QFile::decodeName(paths[0]));
    context.isFat = context.fileSystem == QLatin1String("FAT");
    // As the program: a card served by a FUSE daemon has its medium flushed after each pass.
    context.afterFlush = VolumeSourceFlushFor(QFile::decodeName(paths[0]));
    context.progress = &progress;
    context.outputLine = [](const QString& line) { std::printf("%s\n", qPrintable(line)); };
    context.showMessage = [](const QString& text) {
        std::fprintf(stderr, "wipebench: %s\n", qPrintable(text));
    };
    int files = 0;
    context.setCountText = [](const QString&) {};
    context.deletedPath = [&files](const QString&) { ++files; };
    FileWiper wiper(std::move(context));

    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        const QString path = QFileInfo(QFile::decodeName(paths[i])).absoluteFilePath();
        ok = QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() ? wiper.WipeFolder(path)
                                                                     : wiper.WipeFile(path);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("method %ld %s\n", method,
                qPrintable(methods[static_cast<std::size_t>(method)]->GetName()));
    std::printf("files %d bytes %llu seconds %.3f MBps %.1f\n", files,
                static_cast<unsigned long long>(progress.total), seconds,
                seconds > 0 ? static_cast<double>(progress.total) / 1e6 / seconds : 0.0);
    return ok ? 0 : 1;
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
