#pragma once
// A FUSE file system of an image (fusefat, ntfs-3g) for the wipe tests that need root.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include "support/ToolRun.h"

// A FUSE file system of an image, run in the foreground for the life of the object, so that
// unmounting waits until its daemon has written everything and ended.
class FuseMount {
public:
    FuseMount(const QString& program, const QStringList& args, QString mountPoint)
        : mountPoint_(std::move(mountPoint)) {
        QDir().mkpath(mountPoint_);
        // The daemon's messages go to a file: a pipe that nobody reads while the test writes
        // into the volume would fill up and stop the daemon, and with it the test.
        log_.open();
        process_.setStandardOutputFile(log_.fileName());
        process_.setStandardErrorFile(log_.fileName(), QIODevice::Append);
        process_.start(testsupport::findTool(program), args + QStringList{mountPoint_});
        for (int i = 0; i < 200 && !mounted(); ++i) {
            if (process_.state() == QProcess::NotRunning)
                break;
            QThread::msleep(25);
        }
        if (!mounted())
            error_ = program + " did not mount: " + QString::fromLocal8Bit(log_.readAll());
    }
    ~FuseMount() { unmount(); }
    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    // Empty when mounted, else why not.
    const QString& error() const { return error_; }

    bool unmount() {
        if (process_.state() == QProcess::NotRunning)
            return true;
        if (mounted())
            testsupport::runTool("umount", {mountPoint_});
        const bool ended = process_.waitForFinished(60000);
        if (!ended)
            process_.kill();
        return ended && process_.exitCode() == 0;
    }

    // The daemon's process id (0 when it does not run); a test may end it to take the volume
    // away.
    qint64 daemonPid() const { return process_.processId(); }

    bool mounted() const {
        QFile table("/proc/self/mountinfo");
        if (!table.open(QIODevice::ReadOnly))
            return false;
        return table.readAll().contains(" " + QFile::encodeName(mountPoint_) + " ");
    }

private:
    QString mountPoint_;
    QTemporaryFile log_;
    QProcess process_;
    QString error_;
};
