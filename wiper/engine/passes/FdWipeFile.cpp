/*
 * Writes wipe data to a caller's descriptor while tracking the file offset, so
 * platform::DirectWrites can decide per write whether it may bypass the cache. Failures are kept
 * as errno and as text.
 */
#include "wiper/engine/passes/FdWipeFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

FdWipeFile::FdWipeFile(int fd) : fd_(fd), direct_(fd) {
    // A descriptor that cannot seek leaves the position unknown.
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at >= 0)
        position_ = static_cast<std::uint64_t>(at);
}

void FdWipeFile::fail(int error) {
    lastErrno_ = error;
    lastError_ = QString::fromLocal8Bit(std::strerror(error));
}

std::int64_t FdWipeFile::write(const std::uint8_t* data, std::size_t length) {
    direct_.prepare(data, length, position_);
    for (;;) {
        const ssize_t n = ::write(fd_, data, length);
        if (n >= 0) {
            if (position_)
                *position_ += static_cast<std::uint64_t>(n);
            return n;
        }
        const int error = errno;
        // Interrupted writes and writes the direct path refused are tried again.
        if (error == EINTR || direct_.refusedDirect(error))
            continue;
        fail(error);
        return -1;
    }
}

bool FdWipeFile::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        fail(EOVERFLOW);
        return false;
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        fail(errno);
        // After a failed seek the offset is not known, so later writes go buffered.
        position_.reset();
        return false;
    }
    position_ = offset;
    return true;
}

bool FdWipeFile::flush() {
    // The hook runs only after fdatasync succeeded. Either failure fails the flush.
    if (::fdatasync(fd_) == 0 && (!afterFlush_ || afterFlush_()))
        return true;
    fail(errno);
    return false;
}
