/*
 * Writes, seeks and flushes a wipe target through a file descriptor it does not close; each
 * failing call stores the system text of its error for lastError.
 */
#include "wiper/engine/FdWipeFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

void FdWipeFile::fail(int error) {
    lastError_ = QString::fromLocal8Bit(std::strerror(error));
}

std::int64_t FdWipeFile::write(const std::uint8_t* data, std::size_t length) {
    for (;;) {
        // A short write returns its count; only a call interrupted by a signal is tried again.
        const ssize_t n = ::write(fd_, data, length);
        if (n >= 0)
            return n;
        if (errno != EINTR) {
            fail(errno);
            return -1;
        }
    }
}

bool FdWipeFile::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        fail(EOVERFLOW);
        return false;
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        fail(errno);
        return false;
    }
    return true;
}

bool FdWipeFile::flush() {
    if (::fdatasync(fd_) == 0)
        return true;
    fail(errno);
    return false;
}
