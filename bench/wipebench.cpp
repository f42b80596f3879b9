// wipebench [--buffered] --method N FILE: overwrites an existing regular file with wipe method N
// (0 to 13) and ends with one line "bytes B seconds S MBps R" (B the bytes written by all
// passes, R in 10^6 bytes per second). The file is opened write-through (O_DSYNC), as the wiping
// program opens what it wipes; with --buffered it is not, and only the flush that ends every
// pass puts the data on the medium.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/FileIo.h"
#include "wiper/engine/FdWipeFile.h"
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
    std::fprintf(stderr, "usage: wipebench [--buffered] --method N FILE   (N from 0 to %d)\n",
                 kWipeMethodCount - 1);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const bool buffered = argc == 5 && std::strcmp(argv[1], "--buffered") == 0;
    if (buffered) {
        --argc;
        ++argv;
    }
    if (argc != 4 || std::strcmp(argv[1], "--method") != 0)
        return usage();
    char* end = nullptr;
    const long method = std::strtol(argv[2], &end, 10);
    if (*argv[2] == 0 || *end != 0 || method < 0 || method >= kWipeMethodCount)
        return usage();

    const int fd = ::open(argv[3], O_WRONLY | (buffered ? 0 : O_DSYNC) | O_NOFOLLOW | O_CLOEXEC);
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
