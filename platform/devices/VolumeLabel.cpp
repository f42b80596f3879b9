#include "platform/devices/VolumeLabel.h"

#include "platform/base/FileIo.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <memory>

namespace platform {

namespace {

struct ProbeFree {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};

// One value ("LABEL", "TYPE") of the superblock at byte 0 of the path.
std::string probeSuperblockValue(const std::string& path, const char* key, int flags) {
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
    blkid_probe_set_superblocks_flags(probe.get(), flags);
    if (blkid_do_safeprobe(probe.get()) != 0)
        return {};
    const char* value = nullptr;
    std::size_t length = 0;
    if (blkid_probe_lookup_value(probe.get(), key, &value, &length) != 0 || value == nullptr)
        return {};
    return std::string(value);
}

}  // namespace

std::string probeVolumeLabel(const std::string& path) {
    return probeSuperblockValue(path, "LABEL", BLKID_SUBLKS_LABEL);
}

std::string probeVolumeSerial(const std::string& path) {
    return probeSuperblockValue(path, "UUID", BLKID_SUBLKS_UUID);
}

MediumFingerprint mediumFingerprint(const std::string& source) {
    MediumFingerprint fingerprint;
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0)
        return fingerprint;
    if (S_ISBLK(info.st_mode))
        fingerprint.device = "block " + std::to_string(major(info.st_rdev)) + ":" +
                             std::to_string(minor(info.st_rdev));
    else
        fingerprint.device =
            "file " + std::to_string(info.st_dev) + "/" + std::to_string(info.st_ino);
    fingerprint.serial = probeVolumeSerial(source);
    fingerprint.label = probeVolumeLabel(source);
    return fingerprint;
}

std::string probeFileSystemType(const std::string& path) {
    return probeSuperblockValue(path, "TYPE", BLKID_SUBLKS_TYPE);
}

std::string probeFileSystemName(const std::string& path) {
    const std::string type = probeFileSystemType(path);
    if (type.empty())
        return {};
    return fileSystemNameOfType(
        type, type == "vfat" ? probeSuperblockValue(path, "VERSION", BLKID_SUBLKS_VERSION) : "");
}

std::string fileSystemNameOfType(const std::string& type, const std::string& version) {
    if (type == "vfat" || type == "msdos" || type == "fat" || type == "fuse.fusefat")
        return version == "FAT32" ? "FAT32" : "FAT";
    if (type == "ntfs" || type == "ntfs3" || type == "fuse.ntfs-3g" || type == "fuse.ntfs")
        return "NTFS";
    if (type == "exfat" || type == "fuse.exfat")
        return "exFAT";
    if (type == "iso9660")
        return "CDFS";
    if (type == "udf")
        return "UDF";
    if (type.rfind("fuse", 0) == 0)
        return {};
    return type;
}

}  // namespace platform
