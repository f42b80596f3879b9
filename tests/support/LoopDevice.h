#pragma once
// A loop device attached to a file for the life of one object, for tests that read real block
// devices. Needs root and a loop device; when either is missing the object stays detached and
// skipReason() says why, for GTEST_SKIP():
//
//   LoopDevice loop(imagePath, 2048);
//   if (!loop.attached()) GTEST_SKIP() << loop.skipReason();
//   ... loop.path() is "/dev/loopN" ...
//
// A device table entry ("[D]\npath=" + loop.path()) makes it a drive of the namespace.
// With partitions set, the partitions of the file's table get their own devices
// (loop.path() + "p1", ...); where the kernel makes none, the object stays detached.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>
#include <string>

namespace testsupport {

class LoopDevice {
public:
    explicit LoopDevice(const std::string& file, unsigned sectorSize = 512, bool partitions = false)
        : sectorSize_(sectorSize) {
        if (::geteuid() != 0) {
            reason_ = "needs root";
            return;
        }
        if (::access("/dev/loop-control", F_OK) != 0) {
            reason_ = "no loop device available";
            return;
        }
        QString out;
        QString err;
        QStringList args{"--find", "--show", "--sector-size", QString::number(sectorSize)};
        if (partitions)
            args << "--partscan";
        const int rc = run(args << QString::fromStdString(file), out, err);
        if (rc != 0 || !out.trimmed().startsWith("/dev/")) {
            reason_ = rc == -2 ? "losetup not available"
                               : "no loop device available (losetup --sector-size " +
                                     std::to_string(sectorSize) + ": " +
                                     err.trimmed().toStdString() + ")";
            return;
        }
        path_ = out.trimmed().toStdString();
        if (partitions && !scanPartitions()) {
            run({"--detach", QString::fromStdString(path_)}, out, err);
            path_.clear();
            reason_ = "the kernel makes no partition devices of a loop device here";
        }
    }

    ~LoopDevice() {
        if (!path_.empty()) {
            QString out;
            QString err;
            run({"--detach", QString::fromStdString(path_)}, out, err);
        }
    }

    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    bool attached() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    unsigned sectorSize() const { return sectorSize_; }
    const std::string& skipReason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
    unsigned sectorSize_;

    // The partition scan of losetup may leave the partitions out; partx adds them. True once
    // the node of the first one is there.
    bool scanPartitions() const {
        const std::string first = path_ + "p1";
        for (int i = 0; i < 100; ++i) {
            if (::access(first.c_str(), F_OK) == 0)
                return true;
            if (i == 10) {
                QString out;
                QString err;
                run({"-a", QString::fromStdString(path_)}, out, err, "partx");
            }
            ::usleep(20000);
        }
        return false;
    }

    // Runs losetup (or another tool) without a shell; -2 when it cannot be started.
    static int run(const QStringList& args, QString& out, QString& err,
                   const QString& program = "losetup") {
        QProcess p;
        p.start(program, args);
        if (!p.waitForStarted(10000))
            return -2;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        out = QString::fromLocal8Bit(p.readAllStandardOutput());
        err = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

}  // namespace testsupport
