#include "platform/devices/LoopBacking.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// The kernel's 64-bit encoding of a device number (minor's low byte, major, minor's rest).
dev_t decodeDevice(unsigned long long encoded) {
    const auto maj = static_cast<unsigned>((encoded & 0xfff00ULL) >> 8);
    const auto min = static_cast<unsigned>((encoded & 0xffULL) | ((encoded >> 12) & 0xfff00ULL));
    return makedev(maj, min);
}

}  // namespace

std::optional<LoopBacking> loopBacking(const std::string& node) {
    const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    loop_info64 info{};
    const int rc = ::ioctl(fd, LOOP_GET_STATUS64, &info);
    ::close(fd);
    if (rc != 0)
        return std::nullopt;
    LoopBacking backing;
    backing.fileSystem = decodeDevice(info.lo_device);
    backing.inode = static_cast<ino_t>(info.lo_inode);
    backing.device = decodeDevice(info.lo_rdevice);
    return backing;
}

}  // namespace platform
