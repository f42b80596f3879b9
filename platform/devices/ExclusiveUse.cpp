#include "platform/devices/ExclusiveUse.h"

#include "platform/base/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

ExclusiveTry tryExclusiveOpen(dev_t device, const std::string& node, const std::string& devRoot) {
    ExclusiveTry tried;
    tried.error = ENOENT;
    const std::string byNumber =
        devRoot + "/block/" + std::to_string(major(device)) + ':' + std::to_string(minor(device));
    for (const std::string& path : {byNumber, node}) {
        // The device folder is the kernel's: asking it waits on nothing. A node of another
        // device (a stale link) is not opened, so that its refusal is not taken for this one's.
        struct stat named {};
        if (path.compare(0, devRoot.size() + 1, devRoot + '/') != 0)
            continue;
        if (::stat(path.c_str(), &named) != 0) {
            tried.error = errno;
            continue;
        }
        if (!S_ISBLK(named.st_mode) || named.st_rdev != device) {
            tried.error = ENODEV;
            continue;
        }
        const FileHandle fd(
            ::open(path.c_str(), O_RDONLY | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (fd.get() < 0) {
            const int error = errno;
            if (error == EBUSY)
                return {ExclusiveTry::Result::Claimed, error};
            if (error == ENXIO || error == ENOMEDIUM)
                return {ExclusiveTry::Result::Empty, error};
            tried.error = error;
            continue;
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device)
            return {ExclusiveTry::Result::Free, 0};
        tried.error = ENODEV;
    }
    return tried;
}

}  // namespace platform
