// erasebench [--sectors N] [--retries R] DEVICE: erases a block device (or an image file) with
// zeros as the Mac program's erase does: the device opened for writing, the erase run by run
// (N sectors per run, default 128, R retries, default 1), then the flush. Ends with one line
// "bytes B seconds S MBps R skipped K" (R in 10^6 bytes per second, K the sectors not written).
// Exit code 0 when every sector was written and the flush succeeded.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mac/engine/EraseRun.h"
#include "mac/engine/GStorageDevice.h"
#include "platform/base/FileIo.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: erasebench [--sectors N] [--retries R] DEVICE\n");
    return 2;
}

// Bytes and logical sector size of the device or image; false when it cannot be asked.
bool measure(const char* path, std::uint64_t& bytes, int& sector) {
    const platform::FileHandle fd(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0)
        return false;
    if (S_ISREG(info.st_mode)) {
        bytes = static_cast<std::uint64_t>(info.st_size);
        sector = 512;
        return true;
    }
    return S_ISBLK(info.st_mode) && ::ioctl(fd.get(), BLKGETSIZE64, &bytes) == 0 &&
           ::ioctl(fd.get(), BLKSSZGET, &sector) == 0 && sector > 0;
}

}  // namespace

int main(int argc, char** argv) {
    int sectors = 128;
    int retries = 1;
    int at = 1;
    for (; at + 1 < argc; at += 2) {
        if (std::strcmp(argv[at], "--sectors") == 0)
            sectors = std::atoi(argv[at + 1]);
        else if (std::strcmp(argv[at], "--retries") == 0)
            retries = std::atoi(argv[at + 1]);
        else
            return usage();
    }
    if (at != argc - 1 || sectors < 1 || sectors > 2000 || retries < 0)
        return usage();
    const char* path = argv[at];
    std::uint64_t bytes = 0;
    int sector = 0;
    if (!measure(path, bytes, sector)) {
        std::fprintf(stderr, "erasebench: cannot measure %s\n", path);
        return 1;
    }
    mac::GStorageDevice device;
    device.setFilePath(path);
    device.setBytesPerSector(sector);
    device.setTotalSec(bytes / static_cast<std::uint64_t>(sector));
    if (!device.openDevice(true, false)) {
        std::fprintf(stderr, "erasebench: %s\n", device.lastError().c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t skipped = 0;
    {
        mac::EraseRun run(device, device.totalSec(), sector, sectors, retries);
        while (!run.done())
            run.step();
        skipped = run.skippedSectors();
    }
    const bool flushed = device.flushDevice();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    device.closeDevice();
    if (!flushed)
        std::fprintf(stderr, "erasebench: %s\n", device.lastError().c_str());
    std::printf("bytes %llu seconds %.3f MBps %.1f skipped %llu\n",
                static_cast<unsigned long long>(bytes), seconds,
                seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0.0,
                static_cast<unsigned long long>(skipped));
    return flushed && skipped == 0 ? 0 : 1;
}
