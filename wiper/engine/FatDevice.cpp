/*
 * Gives FAT code byte access to an open descriptor. The constructor takes the size from fstat for
 * a regular file or from BLKGETSIZE64 for a block device, and otherwise leaves it as initialised.
 * Read and Write loop over pread and pwrite at absolute offsets until the whole span is done.
 */
#include "wiper/engine/FatDevice.h"

#include <cerrno>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

FdFatDevice::FdFatDevice(int fd, bool writable) : m_fd(fd), m_bWritable(writable) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return;
    if (S_ISREG(info.st_mode)) {
        m_nSize = static_cast<std::uint64_t>(info.st_size);
    } else if (S_ISBLK(info.st_mode)) {
        std::uint64_t bytes = 0;
        if (::ioctl(fd, BLKGETSIZE64, &bytes) == 0)
            m_nSize = bytes;
    }
}

bool FdFatDevice::Read(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n =
            ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        // A call interrupted by a signal is retried. An error, or zero bytes at end of file, fails
        // the whole read even after part of it was done.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FdFatDevice::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // A device opened read-only refuses every write.
    if (!m_bWritable)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(m_fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool FdFatDevice::Flush() {
    // On a read-only device Flush succeeds without syncing; otherwise only the data is synced, not
    // the metadata.
    return !m_bWritable || ::fdatasync(m_fd) == 0;
}
