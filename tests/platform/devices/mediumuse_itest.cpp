// "Is this medium in use, and by whom" on real loop devices: every way another program, a mount
// of any namespace, a file system unmounted lazily or the kernel's swap can take the medium's
// bytes is refused naming who (or that the system holds it), the medium's bytes untouched; a
// leftover loop over an older image of the same name is no user; a stopped FUSE daemon elsewhere
// does not stall the look.

#include "platform/devices/BlockCatalogue.h"
#include "platform/devices/MediumUse.h"
#include "support/LoopDevice.h"
#include "support/PrivateNamespace.h"
#include "support/SharedMapping.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/swap.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::LoopDevice;

bool run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QByteArray digestOf(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

// A program started for the test that says "ready" once it holds what it should; killed at the
// end.
class Holder {
public:
    Holder(const QString& program, const QStringList& args) {
        process_.start(program, args);
        process_.waitForStarted();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!ready_ && std::chrono::steady_clock::now() < deadline &&
               process_.state() == QProcess::Running) {
            process_.waitForReadyRead(200);
            ready_ = process_.readAllStandardOutput().contains("ready") || ready_;
        }
    }
    ~Holder() {
        process_.kill();
        process_.waitForFinished();
    }
    bool ready() const { return ready_; }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }

private:
    QProcess process_;
    bool ready_ = false;
};

// A shell script run as a holder: "$1", "$2" ... are the arguments.
std::unique_ptr<Holder> shell(const QString& script, const QStringList& args,
                              bool ownNamespace = false) {
    QStringList argv{"-c", script, "sh"};
    argv << args;
    if (ownNamespace)
        return std::make_unique<Holder>(
            "unshare",
            QStringList{"-m", "sh", "-c", testsupport::dropCopiedTestMounts() + script, "sh"}
                << args);
    return std::make_unique<Holder>("sh", argv);
}

// An image with an ext2 file system behind a loop device (the card), and whatever a case adds
// around it, taken down in reverse.
class Scene {
public:
    Scene() {
        image = dir.filePath("card.img").toStdString();
        // Written out, not sparse: a swap file may have no holes.
        std::ofstream(image, std::ios::binary) << std::string(8 << 20, '\0');
        ::chmod(image.c_str(), 0600);
        made = run("mkfs.ext2", {"-q", "-F", "-E", "nodiscard", QString::fromStdString(image)});
        if (made)
            card = &loop(image);
    }
    ~Scene() {
        holders.clear();
        mappings.clear();
        for (auto it = undo.rbegin(); it != undo.rend(); ++it)
            (*it)();
        while (!loops.empty())
            loops.pop_back();
    }
    LoopDevice& loop(const std::string& file) {
        loops.push_back(std::make_unique<LoopDevice>(file));
        return *loops.back();
    }
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    Holder& hold(std::unique_ptr<Holder> holder) {
        holders.push_back(std::move(holder));
        return *holders.back();
    }

    QTemporaryDir dir;
    std::string image;
    bool made = false;
    LoopDevice* card = nullptr;
    std::vector<std::unique_ptr<LoopDevice>> loops;
    std::vector<std::unique_ptr<Holder>> holders;
    std::vector<std::unique_ptr<testsupport::SharedMapping>> mappings;
    std::vector<std::function<void()>> undo;
};

const QString kHoldOpen = "exec 3<>\"$1\" && echo ready && exec sleep 600";

struct DataLossCase {
    const char* name;
    // Sets the case up around the scene's card; returns the words the refusal must hold, empty
    // when the case cannot be set up here (with the reason in `skip`).
    std::function<std::string(Scene&, std::string& skip)> setUp;
    int looks = 1;
    // The case switches on a swap over the card, into which the kernel may page out memory
    // while the case runs: the card's bytes are then not ours to compare.
    bool kernelPagesOut = false;
};

std::string pidWords(pid_t pid) {
    return "(process " + std::to_string(pid);
}

const std::vector<DataLossCase> kCases = {
    {"ext2 of a second loop mounted in another mount namespace",
     [](Scene& s, std::string& skip) {
         LoopDevice& second = s.loop(s.image);
         const std::string mnt = s.path("elsewhere");
         std::filesystem::create_directory(mnt);
         Holder& h = s.hold(
             shell("mount -t ext2 -o ro \"$1\" \"$2\" && echo ready && exec sleep 600",
                   {QString::fromStdString(second.path()), QString::fromStdString(mnt)}, true));
         if (!h.ready())
             skip = "cannot mount in a namespace of its own: " + h.errors().toStdString();
         return second.path() + " is mounted on " + mnt + " in the mount namespace of process " +
                std::to_string(h.pid());
     }},
    {"image held read-write through a hard link",
     [](Scene& s, std::string&) {
         const std::string link = s.path("link.img");
         std::filesystem::create_hard_link(s.image, link);
         return pidWords(s.hold(shell(kHoldOpen, {QString::fromStdString(link)})).pid());
     }},
    {"image held read-write through a bind-mounted folder",
     [](Scene& s, std::string& skip) {
         Holder& h = s.hold(
             shell("mkdir -p \"$2\" && mount --bind \"$1\" \"$2\" && exec 3<>\"$2/card.img\" && "
                   "echo ready && exec sleep 600",
                   {s.dir.path(), QString::fromStdString(s.path("bound"))}, true));
         if (!h.ready())
             skip = "cannot bind mount: " + h.errors().toStdString();
         return pidWords(h.pid());
     }},
    {"card held through a device node made outside /dev",
     [](Scene& s, std::string& skip) {
         struct stat card {};
         const std::string node = s.path("node");
         if (::stat(s.card->path().c_str(), &card) != 0 ||
             ::mknod(node.c_str(), S_IFBLK | 0600, card.st_rdev) != 0)
             skip = "cannot make a device node";
         return pidWords(s.hold(shell(kHoldOpen, {QString::fromStdString(node)})).pid());
     }},
    {"image deleted, a second loop over it mounted",
     [](Scene& s, std::string& skip) {
         LoopDevice& second = s.loop(s.image);
         ::unlink(s.image.c_str());
         const std::string mnt = s.path("mnt");
         std::filesystem::create_directory(mnt);
         if (::mount(second.path().c_str(), mnt.c_str(), "ext2", MS_RDONLY, nullptr) != 0)
             skip = "cannot mount ext2 here";
         else
             s.undo.push_back([mnt] { ::umount(mnt.c_str()); });
         return second.path() + " is mounted on " + mnt;
     }},
    {"swap on a second loop over the image",
     [](Scene& s, std::string& skip) {
         LoopDevice& second = s.loop(s.image);
         const std::string node = second.path();
         if (!run("mkswap", {QString::fromStdString(node)}) || ::swapon(node.c_str(), 0) != 0)
             skip = "cannot switch swap on here";
         else
             s.undo.push_back([node] { ::swapoff(node.c_str()); });
         return node + " is active swap";
     },
     1, true},
    {"the image itself an active swap file",
     [](Scene& s, std::string& skip) {
         const std::string image = s.image;
         if (!run("mkswap", {QString::fromStdString(image)}) || ::swapon(image.c_str(), 0) != 0)
             skip = std::string("cannot switch a swap file on here: ") + std::strerror(errno);
         else
             s.undo.push_back([image] { ::swapoff(image.c_str()); });
         return image + " is active swap";
     },
     1, true},
    {"a loop stacked over the card held read-write",
     [](Scene& s, std::string&) {
         LoopDevice& stacked = s.loop(s.card->path());
         return pidWords(s.hold(shell(kHoldOpen, {QString::fromStdString(stacked.path())})).pid());
     }},
    {"a holder that keeps reopening the card (0.3 s open, 20 ms closed)",
     [](Scene& s, std::string&) {
         Holder& h =
             s.hold(shell("echo ready; while :; do exec 3<>\"$1\"; sleep 0.3; "
                          "exec 3>&-; sleep 0.02; done",
                          {QString::fromStdString(s.card->path())}));
         return "sh " + pidWords(h.pid()) + ")";
     },
     3},
    {"card held read-write through a device node on an ntfs-3g volume",
     [](Scene& s, std::string& skip) {
         const std::string ntfsImage = s.path("ntfs.img");
         const std::string volume = s.path("ntfs");
         std::filesystem::create_directory(volume);
         std::ofstream(ntfsImage, std::ios::binary).close();
         std::filesystem::resize_file(ntfsImage, 16 << 20);
         struct stat card {};
         if (!run("mkntfs", {"-F", "-Q", "-q", QString::fromStdString(ntfsImage)}) ||
             !run("ntfs-3g", {QString::fromStdString(ntfsImage), QString::fromStdString(volume)})) {
             skip = "cannot mount an ntfs-3g volume";
             return std::string();
         }
         s.undo.push_back([volume] { run("umount", {QString::fromStdString(volume)}); });
         const std::string node = volume + "/node";
         if (::stat(s.card->path().c_str(), &card) != 0 ||
             ::mknod(node.c_str(), S_IFBLK | 0600, card.st_rdev) != 0)
             skip = "cannot make a device node on ntfs-3g";
         return pidWords(s.hold(shell(kHoldOpen, {QString::fromStdString(node)})).pid());
     }},
    {"a second loop unmounted lazily, kept alive by a shell working in it",
     [](Scene& s, std::string& skip) {
         LoopDevice& second = s.loop(s.image);
         const std::string mnt = s.path("lazy");
         std::filesystem::create_directory(mnt);
         if (::mount(second.path().c_str(), mnt.c_str(), "ext2", MS_RDONLY, nullptr) != 0) {
             skip = "cannot mount ext2 here";
             return std::string();
         }
         // Its current folder is no descriptor: only the kernel's claim of the device tells.
         Holder& h = s.hold(
             shell("cd \"$1\" && echo ready && exec sleep 600", {QString::fromStdString(mnt)}));
         if (!h.ready() || ::umount2(mnt.c_str(), MNT_DETACH) != 0)
             skip = "cannot unmount lazily";
         return second.path() + " is mounted or held by the system";
     }},
    {"the image mapped in memory only",
     [](Scene& s, std::string& skip) {
         s.mappings.push_back(std::make_unique<testsupport::SharedMapping>(s.image));
         if (!s.mappings.back()->ready())
             skip = "cannot map the image";
         return pidWords(s.mappings.back()->pid()) + ", mapped in memory)";
     }},
};

TEST(MediumInUse, EveryWayOfTakingTheCardsBytesIsRefusedNamingWhoAndTheCardIsUntouched) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    for (const DataLossCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        if (!scene.made || !scene.card->attached())
            GTEST_SKIP() << (scene.made ? scene.card->skipReason() : "mkfs.ext2 not available");
        std::string skip;
        const std::string expected = c.setUp(scene, skip);
        if (!skip.empty()) {
            ADD_FAILURE() << "could not set up: " << skip;
            continue;
        }
        for (auto& loop : scene.loops)
            ASSERT_TRUE(loop->attached()) << loop->skipReason();
        const QByteArray before = digestOf(scene.card->path());
        for (int look = 0; look < c.looks; ++look) {
            const std::string refusal = platform::mediumInUse(scene.card->path());
            EXPECT_NE(refusal.find(expected), std::string::npos)
                << "refusal: \"" << refusal << "\"\nexpected in it: \"" << expected << "\"";
            EXPECT_EQ(refusal.rfind(scene.card->path() + " is in use", 0), 0u) << refusal;
        }
        if (!c.kernelPagesOut) {
            EXPECT_EQ(digestOf(scene.card->path()), before);
        }
    }
}

TEST(MediumInUse, ALeftoverLoopOverAnOlderImageOfTheSameNameIsNoUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QTemporaryDir dir;
    const std::string image = dir.filePath("card.img").toStdString();
    const auto makeImage = [&] {
        std::ofstream(image).close();
        std::filesystem::resize_file(image, 4 << 20);
    };
    makeImage();
    LoopDevice old(image);
    if (!old.attached())
        GTEST_SKIP() << old.skipReason();
    const std::unique_ptr<Holder> holder = shell(kHoldOpen, {QString::fromStdString(old.path())});
    ASSERT_TRUE(holder->ready());
    ::unlink(image.c_str());
    makeImage();
    LoopDevice fresh(image);
    ASSERT_TRUE(fresh.attached()) << fresh.skipReason();

    EXPECT_EQ(platform::mediumInUse(fresh.path()), "");
    EXPECT_EQ(platform::mediumInUse(image), "");
    // The old one is still known as used.
    EXPECT_NE(platform::mediumInUse(old.path()).find(pidWords(holder->pid())), std::string::npos);
}

// A FAT image served by fusefat in a mount namespace of the test's own, a file held open on it,
// the daemon stopped: nothing the check asks may wait on it. Another fusefat volume in this
// process's namespace makes the check look at FUSE daemons' files.
TEST(MediumInUse, AStoppedFuseDaemonElsewhereDoesNotStallTheLook) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QTemporaryDir dir;
    const auto fatImage = [&](const char* name) {
        const std::string path = dir.filePath(name).toStdString();
        std::ofstream(path).close();
        std::filesystem::resize_file(path, 4 << 20);
        return run("mkfs.vfat", {QString::fromStdString(path)}) ? path : std::string();
    };
    const std::string stalled = fatImage("stalled.img");
    const std::string healthy = fatImage("healthy.img");
    if (stalled.empty() || healthy.empty())
        GTEST_SKIP() << "mkfs.vfat not available";

    // The daemon runs in the foreground in the namespace; the shell opens a file on the volume,
    // stops the daemon and keeps the file.
    const std::string mnt = dir.filePath("stalled").toStdString();
    std::filesystem::create_directory(mnt);
    const std::unique_ptr<Holder> holder = shell(
        "fusefat -f -o rw+ \"$1\" \"$2\" & d=$!; "
        "i=0; while ! grep -q \" $2 \" /proc/self/mountinfo; do "
        "  i=$((i+1)); [ $i -gt 200 ] && exit 1; sleep 0.05; done; "
        "echo data > \"$2/f\" && exec 3<\"$2/f\" && kill -STOP $d && echo $d > \"$3\" && "
        "echo ready && exec sleep 600",
        {QString::fromStdString(stalled), QString::fromStdString(mnt), dir.filePath("daemon")},
        true);
    if (!holder->ready())
        GTEST_SKIP() << "fusefat cannot mount here: " << holder->errors().toStdString();
    pid_t daemon = 0;
    std::ifstream(dir.filePath("daemon").toStdString()) >> daemon;
    ASSERT_GT(daemon, 0);
    const auto release = [daemon] {
        ::kill(daemon, SIGCONT);
        ::kill(daemon, SIGKILL);
    };

    const std::string healthyMnt = dir.filePath("healthy").toStdString();
    std::filesystem::create_directory(healthyMnt);
    if (!run("fusefat",
             {"-o", "rw+", QString::fromStdString(healthy), QString::fromStdString(healthyMnt)})) {
        release();
        GTEST_SKIP() << "fusefat cannot mount here";
    }
    LoopDevice card(healthy);
    // The attributes the kernel keeps of the held file (a second) run out.
    std::this_thread::sleep_for(1500ms);

    auto look = std::async(std::launch::async, [&] {
        return std::make_pair(platform::mediumInUse(card.path()),
                              platform::mountPointOfFile(healthy));
    });
    const bool answered = look.wait_for(60s) == std::future_status::ready;
    if (!answered)
        release();  // lets the stalled look end
    const auto [inUse, mountPoint] = look.get();
    release();
    run("fusermount", {"-u", QString::fromStdString(healthyMnt)});
    ASSERT_TRUE(answered) << "the look waited on the stopped daemon";
    EXPECT_EQ(mountPoint, healthyMnt);
    EXPECT_NE(inUse.find("fusefat (process"), std::string::npos) << inUse;
}

}  // namespace
