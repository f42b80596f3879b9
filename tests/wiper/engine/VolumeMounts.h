#pragma once
// Small real volumes for the file-wipe tests: a fresh ext4 image on a loop device (kernel
// mount), a FAT16 image through fusefat or an NTFS image through ntfs-3g (its default mount),
// each in a temporary folder and unmounted when the test ends.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <sys/mount.h>
#include <unistd.h>

#include "FuseMount.h"
#include "support/FileBytes.h"
#include "support/ToolRun.h"

namespace volumes {

using testsupport::runTool;
using testsupport::writeFile;

// The mounts a test makes, unmounted in the reverse order when it ends.
class MountStack {
public:
    MountStack() = default;
    MountStack(const MountStack&) = delete;
    MountStack& operator=(const MountStack&) = delete;
    ~MountStack() {
        for (auto it = unmounts_.rbegin(); it != unmounts_.rend(); ++it)
            (*it)();
    }

    // A FUSE file system run in the foreground (fusefat -f, ntfs-3g -o no_detach).
    bool fuse(const QString& program, const QStringList& args, const QString& mountPoint) {
        QDir().mkpath(mountPoint);
        auto mount = std::make_shared<FuseMount>(program, args, mountPoint);
        if (!mount->error().isEmpty()) {
            error_ = mount->error();
            return false;
        }
        unmounts_.push_back([mount] { mount->unmount(); });
        return true;
    }
    // An image mounted by the kernel over a loop device.
    bool loop(const QString& image, const QString& mountPoint) {
        QDir().mkpath(mountPoint);
        QString log;
        if (!runTool("mount", {"-o", "loop", image, mountPoint}, &log)) {
            error_ = "cannot mount " + image + ": " + log;
            return false;
        }
        unmounts_.push_back([mountPoint] { ::umount2(QFile::encodeName(mountPoint), 0); });
        return true;
    }
    bool bind(const QString& folder, const QString& mountPoint) {
        QDir().mkpath(mountPoint);
        if (::mount(QFile::encodeName(folder), QFile::encodeName(mountPoint), nullptr, MS_BIND,
                    nullptr) != 0) {
            error_ = "cannot bind-mount " + folder;
            return false;
        }
        unmounts_.push_back([mountPoint] { ::umount2(QFile::encodeName(mountPoint), 0); });
        return true;
    }
    // Unmounts everything now (the images may then be read).
    void clear() {
        for (auto it = unmounts_.rbegin(); it != unmounts_.rend(); ++it)
            (*it)();
        unmounts_.clear();
    }
    const QString& error() const { return error_; }

private:
    std::vector<std::function<void()>> unmounts_;
    QString error_;
};

inline QByteArray sha256(const QString& path) {
    return QCryptographicHash::hash(testsupport::readFile(path), QCryptographicHash::Sha256)
        .toHex();
}

enum class Volume { Ext4, FuseFat, Ntfs3g };

inline void PrintTo(Volume v, std::ostream* os) {
    *os << (v == Volume::Ext4 ? "Ext4" : v == Volume::FuseFat ? "FuseFat" : "Ntfs3g");
}

// A fresh image of the file system in dir, mounted at dir/vol; empty, or why not.
inline QString mountVolume(Volume volume, const QString& dir, MountStack& mounts) {
    if (::geteuid() != 0)
        return "needs root";
    const QString image = dir + "/volume.img";
    const QString mountPoint = dir + "/vol";
    QString log;
    switch (volume) {
        case Volume::Ext4:
            if (!testsupport::missingTool({"mkfs.ext4"}).isEmpty())
                return "mkfs.ext4 is not installed";
            if (!runTool("truncate", {"-s", "32M", image}, &log) ||
                !runTool("mkfs.ext4", {"-q", "-F", image}, &log))
                return log;
            return mounts.loop(image, mountPoint) ? QString() : mounts.error();
        case Volume::FuseFat:
            if (const QString tool = testsupport::missingTool({"mkfs.fat", "fusefat"});
                !tool.isEmpty())
                return tool + " is not installed";
            if (!runTool("truncate", {"-s", "32M", image}, &log) ||
                !runTool("mkfs.fat", {"-F", "16", image}, &log))
                return log;
            // A removable drive of the test's device table (wipe() names it): the engine checks
            // a FAT volume's consistency on the medium of such a drive before it writes there.
            if (!writeFile(dir + "/devices.ini",
                           "[E]\npath=" + QFile::encodeName(image) + "\nmedia=removable\n"))
                return "cannot write the device table";
            return mounts.fuse("fusefat", {"-f", "-o", "rw+", image}, mountPoint) ? QString()
                                                                                  : mounts.error();
        case Volume::Ntfs3g:
            if (const QString tool = testsupport::missingTool({"mkntfs", "ntfs-3g"});
                !tool.isEmpty())
                return tool + " is not installed";
            if (!runTool("truncate", {"-s", "16M", image}, &log) ||
                !runTool("mkntfs", {"-F", "-Q", "-q", image}, &log))
                return log;
            return mounts.fuse("ntfs-3g", {"-o", "no_detach", image}, mountPoint) ? QString()
                                                                                  : mounts.error();
    }
    return "unknown volume";
}

}  // namespace volumes
