/*
 * Reads kernel-made files whole and records the errno of any failure beside the text, so an
 * unreadable file is not mistaken for an empty one. Two small predicates sort such errors into a
 * process that ended and one that is walled off.
 */
#include "platform/devices/KernelFile.h"

#include "platform/base/FileIo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

KernelFile readWhole(int fd) {
    KernelFile file;
    // errno still holds the failed open's error here, since nothing has run since the open.
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    const FileHandle handle(fd);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(handle.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            file.error = errno;
            // Text read before the error is kept, so callers must look at error, not only at text.
            return file;
        }
        if (n == 0)
            return file;
        file.text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

KernelFile readKernelFile(const std::string& path) {
    return readWhole(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

KernelFile readKernelFileAt(int dir, const char* name) {
    return readWhole(::openat(dir, name, O_RDONLY | O_CLOEXEC));
}

bool processGoneError(int error) {
    return error == ENOENT || error == ESRCH;
}

bool walledOffError(int error) {
    return error == EACCES || error == EPERM;
}

}  // namespace platform
