#include "platform/devices/VolumeLabel.h"

#include "platform/base/FileIo.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace platform {

namespace {

struct ProbeFree {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};

}  // namespace

std::string probeVolumeLabel(const std::string& path) {
    // Opened without blocking and kept only when it is a file or a disk: a FIFO or a terminal
    // never stalls the caller.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 ||
        (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)))
        return {};
    std::unique_ptr<struct blkid_struct_probe, ProbeFree> probe(blkid_new_probe());
    if (!probe || blkid_probe_set_device(probe.get(), file.get(), 0, 0) != 0)
        return {};
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL);
    if (blkid_do_safeprobe(probe.get()) != 0)
        return {};
    const char* label = nullptr;
    std::size_t length = 0;
    if (blkid_probe_lookup_value(probe.get(), "LABEL", &label, &length) != 0 || label == nullptr)
        return {};
    return std::string(label);
}

}  // namespace platform
