#pragma once
// A FUSE file system that does not answer, somewhere on the machine: a small FAT image mounted by
// fusefat in a mount namespace of its own (unshare), a program there holding a file on it open,
// and the daemon stopped (SIGSTOP). Whatever asks that file system (a stat through the holder's
// descriptor link) waits for as long as the daemon stays stopped; the kernel's own records of the
// holder and the mount still answer at once. The daemon, the holder and with them the namespace
// end with the object. Needs root, FUSE, fusefat, mkfs.fat and unshare; skipReason() says which
// is missing.
//
//   StoppedFuseMount stopped;
//   if (!stopped.ready()) GTEST_SKIP() << stopped.skipReason();

#include "platform/base/FileIo.h"
#include "platform/devices/ProcessTable.h"
#include "support/BuildFixture.h"
#include "support/PrivateNamespace.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testsupport {

class StoppedFuseMount {
public:
    StoppedFuseMount() {
        if (::geteuid() != 0) {
            reason_ = "needs root to mount through FUSE in a namespace of its own";
            return;
        }
        if (!QFile::exists("/dev/fuse")) {
            reason_ = "no FUSE";
            return;
        }
        if (const QString missing = missingTool({"fusefat", "mkfs.fat", "unshare"});
            !missing.isEmpty()) {
            reason_ = missing.toStdString() + " is not installed";
            return;
        }
        const BuiltFixture blank = toolFixture(
            "stopped-fuse-fat",
            {{"truncate", "-s", "4M", "{dir}/v.img"}, {"mkfs.fat", "-F", "12", "{dir}/v.img"}});
        if (!blank.error.isEmpty()) {
            reason_ = blank.error.toStdString();
            return;
        }
        const QString image = dir_.filePath("stopped.img");
        const QString mountPoint = dir_.filePath("stopped");
        if (!QFile::copy(blank.file("v.img"), image) || !QDir().mkpath(mountPoint)) {
            reason_ = "cannot copy the image";
            return;
        }
        holder_.setStandardOutputFile(QProcess::nullDevice());
        holder_.setStandardErrorFile(dir_.filePath("holder.log"));
        holder_.start(findTool("unshare"),
                      {"--mount", "--propagation", "private", "sh", "-c",
                       dropCopiedTestMounts() +
                           "fusefat -o rw+ \"$1\" \"$2\" || exit 1; echo held >\"$2/held.txt\" && "
                           "exec 3<\"$2/held.txt\" && exec sleep 600",
                       "sh", image, mountPoint});
        if (!holder_.waitForStarted()) {
            reason_ = "unshare does not start";
            return;
        }
        const pid_t holder = static_cast<pid_t>(holder_.processId());
        for (int i = 0; i < 1000 && platform::readProcess(holder).name != "sleep"; ++i) {
            if (holder_.state() == QProcess::NotRunning)
                break;
            ::usleep(10000);
        }
        if (platform::readProcess(holder).name != "sleep") {
            reason_ = "cannot mount in a namespace of its own: " + log();
            return;
        }
        daemon_ = daemonIn(namespaceOf(holder));
        if (daemon_ <= 0 || ::kill(daemon_, SIGSTOP) != 0) {
            reason_ = "the fusefat daemon of the namespace is not found";
            return;
        }
        for (int i = 0; i < 500 && stateOf(daemon_) != 'T'; ++i)
            ::usleep(10000);
        if (stateOf(daemon_) != 'T')
            reason_ = "the fusefat daemon does not stop";
    }

    ~StoppedFuseMount() {
        // The daemon first: a holder closing its file waits for an answer a stopped daemon
        // never gives; with the daemon gone the file system fails at once.
        if (daemon_ > 0)
            ::kill(daemon_, SIGKILL);
        if (holder_.state() != QProcess::NotRunning) {
            holder_.kill();
            holder_.waitForFinished();
        }
    }

    StoppedFuseMount(const StoppedFuseMount&) = delete;
    StoppedFuseMount& operator=(const StoppedFuseMount&) = delete;

    bool ready() const { return reason_.empty(); }
    const std::string& skipReason() const { return reason_; }
    pid_t daemon() const { return daemon_; }
    pid_t holder() const { return static_cast<pid_t>(holder_.processId()); }

private:
    static std::string namespaceOf(pid_t pid) {
        char buffer[128];
        const std::string link = "/proc/" + std::to_string(pid) + "/ns/mnt";
        const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

    static char stateOf(pid_t pid) {
        const std::string text = platform::readKernelText("/proc/" + std::to_string(pid) + "/stat");
        const std::size_t close = text.rfind(')');
        return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
    }

    // The fusefat process of that mount namespace.
    static pid_t daemonIn(const std::string& ns) {
        pid_t found = 0;
        DIR* dir = ::opendir("/proc");
        if (dir == nullptr || ns.empty())
            return 0;
        while (const dirent* entry = ::readdir(dir)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid > 0 && platform::readProcess(pid).name == "fusefat" && namespaceOf(pid) == ns)
                found = pid;
        }
        ::closedir(dir);
        return found;
    }

    std::string log() const {
        QFile f(dir_.filePath("holder.log"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string();
    }

    QTemporaryDir dir_;
    QProcess holder_;
    pid_t daemon_ = 0;
    std::string reason_;
};

}  // namespace testsupport
