/*
 * Reads and writes a FAT source through the caller's descriptor at absolute offsets. The size
 * comes from fstat for a regular file or BLKGETSIZE64 for a block device, and otherwise stays 0.
 */
#include "wiper/engine/fat/FatDevice.h"

#include <cerrno>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/FileIo.h"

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
    return platform::readFullyAt(m_fd, out, offset) == out.size();
}

bool FdFatDevice::Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    return m_bWritable && platform::writeFullyAt(m_fd, bytes, offset) == bytes.size();
}

bool FdFatDevice::Flush() {
    // A read-only device reports success without syncing; a writable one syncs its data with
    // fdatasync.
    return !m_bWritable || ::fdatasync(m_fd) == 0;
}
