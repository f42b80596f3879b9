/*
 * Thin loops over POSIX reads and writes that retry on EINTR and carry on after short transfers.
 * openRegularFile and readRegularFile open without blocking, check with fstat that the target is a
 * regular file, then clear O_NONBLOCK. FileHandle closes every descriptor on each return path.
 */
#include "platform/base/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool writeAll(int fd, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write that takes no bytes would otherwise repeat forever with the same arguments.
        if (n == 0)
            return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Goes on with pread or pwrite until every byte is through; the count through, errno 0 when the
// system took or gave nothing more.
template <typename Byte, typename Transfer>
std::size_t transferFully(int fd, std::span<Byte> bytes, std::uint64_t offset, Transfer transfer) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = transfer(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        // An interrupted call is retried at the same position, since nothing was transferred.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Clearing errno lets the caller tell end of file, or a device that takes nothing
            // more, apart from a refusal that left errno set.
            if (n == 0)
                errno = 0;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

std::size_t readFullyAt(int fd, std::span<std::uint8_t> out, std::uint64_t offset) {
    return transferFully(fd, out, offset, ::pread);
}

std::size_t writeFullyAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset) {
    return transferFully(fd, bytes, offset, ::pwrite);
}

int openRegularFile(const std::string& path, std::string& error) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before fstat could reject it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Reads after this block as usual; a descriptor left non-blocking could return EAGAIN
    // mid-file.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& contents,
                     std::string& error) {
    FileHandle file(openRegularFile(path, error));
    if (file.get() < 0)
        return false;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    // This rejects an oversized file before anything is read; the loop below checks again because
    // the file can grow meanwhile.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        error = "it is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    contents.clear();
    // The size may change while it is read: never more than the limit is kept.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        // Example: with maxBytes 100000, two full 65536-byte reads would make 131072, so the
        // second one fails before it is appended.
        if (contents.size() + static_cast<std::size_t>(n) > maxBytes) {
            error = "it is larger than " + std::to_string(maxBytes) + " bytes";
            return false;
        }
        contents.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string readKernelText(const std::string& path) {
    std::string text;
    const FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // Any error other than EINTR ends the loop and keeps what was read so far.
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace platform
