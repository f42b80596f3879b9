#pragma once
// An ext2 volume made on a block device and mounted read-only for the life of one object, for
// tests of what may and may not be done with a mounted medium. When mkfs.ext2 or mount is missing
// the object stays unmounted and skipReason() says why, for GTEST_SKIP():
//
//   MountedExt2 mounted(loop.path(), dir.filePath("mnt").toStdString());
//   if (!mounted.mounted()) GTEST_SKIP() << mounted.skipReason();

#include <QProcess>
#include <QString>

#include <sys/mount.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace testsupport {

class MountedExt2 {
public:
    MountedExt2(const std::string& device, std::string mountPoint)
        : mountPoint_(std::move(mountPoint)) {
        QProcess mkfs;
        mkfs.start("mkfs.ext2", {"-q", "-F", QString::fromStdString(device)});
        if (!mkfs.waitForFinished(60000) || mkfs.exitCode() != 0) {
            reason_ = "mkfs.ext2 not available";
            return;
        }
        std::filesystem::create_directory(mountPoint_);
        if (::mount(device.c_str(), mountPoint_.c_str(), "ext2", MS_RDONLY, nullptr) != 0) {
            reason_ = std::string("cannot mount here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }

    ~MountedExt2() {
        if (mounted_)
            ::umount(mountPoint_.c_str());
    }

    MountedExt2(const MountedExt2&) = delete;
    MountedExt2& operator=(const MountedExt2&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& mountPoint() const { return mountPoint_; }
    const std::string& skipReason() const { return reason_; }

private:
    std::string mountPoint_;
    std::string reason_;
    bool mounted_ = false;
};

}  // namespace testsupport
