#pragma once
// File descriptors owned by one object, and writes that do not stop half way: a write
// interrupted by a signal or cut short is continued.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <unistd.h>

namespace platform {

// An open file descriptor, closed when the object ends.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    // Gives up ownership: the caller closes the descriptor.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now; false when the system reports a failure (data not written).
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Writes all length bytes to fd; false when the system refuses or writes nothing.
bool writeAll(int fd, const std::uint8_t* data, std::size_t length);

// Reads out.size() bytes of fd at offset, going on after interruptions and short reads: the
// count read, less than asked only where the file ends (errno 0) or the system refuses (errno
// set).
std::size_t readFullyAt(int fd, std::span<std::uint8_t> out, std::uint64_t offset);

// Writes all the bytes to fd at offset the same way: the count written, less than asked only
// when the system refuses (errno set) or takes nothing more (errno 0).
std::size_t writeFullyAt(int fd, std::span<const std::uint8_t> bytes, std::uint64_t offset);

// Opens a data file for reading only when it is a regular file: the open never blocks (a FIFO
// has no writer to wait for), and what was opened is checked with fstat, so that a link to a
// device or a FIFO is refused whatever its name. Returns the descriptor (blocking again), or -1
// with the reason in error.
int openRegularFile(const std::string& path, std::string& error);

// Reads a whole regular file (see openRegularFile) of at most maxBytes into contents; false
// with the reason in error for anything else, a larger file included.
bool readRegularFile(const std::string& path, std::uint64_t maxBytes, std::string& contents,
                     std::string& error);

// The whole of a small text file the kernel makes (/proc, /sys), read with plain reads; what was
// read before an error, or nothing when it cannot be opened. A process that ends while its files
// are read (the read fails with ESRCH) thus reads as empty instead of failing the caller.
std::string readKernelText(const std::string& path);

}  // namespace platform
