// A folder wipe through the engine while the volume changes under it, and files that cannot be
// overwritten where they lie, on real volumes (ext4 on a loop device, ntfs-3g):
// - a subfolder not yet wiped is moved away at the first pass of its first file and a link put in
//   its place, to a folder of the same card or of the system disk, or a chosen folder is replaced
//   by another before the walk reaches it: nothing outside the selection changes, and the
//   certificate lists only paths that are gone;
// - a program opens a file for writing as it is overwritten and keeps it open (by its name,
//   through a bind mount of its folder, or under a hard link of another name), or appends to it
//   and lets go at once: the file is kept and named, with the program and its process;
// - an image a loop device reads: kept and said to be open elsewhere;
// - a file marked immutable or append-only, and a file NTFS stores compressed: kept and named,
//   the rest wiped and the summary shown.
// Needs root and FUSE; skips with the reason otherwise.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <csignal>

#include "VolumeMounts.h"
#include "WipeEngineTestSupport.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "support/FileBytes.h"
#include "support/LoopDevice.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/ToolRun.h"
#include "wiper/engine/CWipeEngine.h"

extern char** environ;

namespace {

using testsupport::readFile;
using testsupport::runTool;
using testsupport::writeFile;
using volumes::MountStack;
using volumes::mountVolume;
using volumes::sha256;
using volumes::Volume;

constexpr int kZeroWrite = 2;

// True when nothing is found at the path any more (a link on the way is followed, as anyone
// reading the path would).
bool gone(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT;
}

// A program run in the background until the object ends (killed then).
class Background {
public:
    explicit Background(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            pid_ = 0;
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

class WalkOnVolumes : public testing::Test {
protected:
    // Wipes the selection with Zero Write through the engine, as the program does (the
    // confirmation answered yes); the scrubbers clear nothing. The paths certified deleted.
    QStringList wipe(const QStringList& selection,
                     std::function<void(const QString&)> beforePasses = {}) {
        // A FAT card is a removable drive of the test's device table (see mountVolume).
        std::optional<testsupport::ScopedEnvironment> devices;
        if (QFile::exists(dir_.filePath("devices.ini")))
            devices.emplace(platform::kDeviceTableVariable,
                            QFile::encodeName(dir_.filePath("devices.ini")));
        CWipeEngine engine(profile_, session_);
        engine.SetHost(&host_);
        engine.SetScrubbers(std::make_unique<FatScrubber>(), std::make_unique<MftScrubber>());
        engine.SetVolumeCheck(nullptr);
        engine.SetBeforePasses(std::move(beforePasses));
        EXPECT_TRUE(engine.StartDelete(selection, kZeroWrite));
        while (engine.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(host_.summary.has_value()) << messages().join(" | ").toStdString();
        QStringList certified = host_.summary ? host_.summary->paths : QStringList();
        certified.sort();
        return certified;
    }
    QStringList messages() {
        const std::lock_guard lock(mutex_);
        return messages_;
    }
    // The one message naming the path, checked to say why.
    void expectNamed(const QString& path, const QString& why) {
        int found = 0;
        for (const QString& text : messages())
            if (text.startsWith(path + "\n")) {
                ++found;
                EXPECT_TRUE(text.contains(why)) << text.toStdString();
            }
        EXPECT_EQ(found, 1) << path.toStdString() << ": " << messages().join(" | ").toStdString();
    }

    QTemporaryDir dir_;
    QTemporaryDir config_;
    platform::IniProfile profile_{config_.filePath("profile.ini")};
    SessionMethod session_;
    FakeHost host_;
    std::mutex mutex_;
    QStringList messages_;
    platform::ScopedPromptHandler prompts_{[this](const platform::PromptRequest& request) {
        const std::lock_guard lock(mutex_);
        messages_ << request.text;
        return platform::PromptResult::Ok;
    }};
};

enum class LinkTo { SameCard, SystemDisk };

void PrintTo(LinkTo to, std::ostream* os) {
    *os << (to == LinkTo::SameCard ? "SameCard" : "SystemDisk");
}

class SwappedUnderTheWalk : public WalkOnVolumes, public testing::WithParamInterface<LinkTo> {};

TEST_P(SwappedUnderTheWalk, NothingOutsideChangesAndOnlyGonePathsAreCertified) {
    MountStack mounts;
    if (const QString why = mountVolume(Volume::Ext4, dir_.path(), mounts); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString vol = dir_.filePath("vol");
    const QString sel = vol + "/Selected";
    ASSERT_TRUE(QDir().mkpath(sel + "/Sub") && QDir().mkpath(vol + "/Other"));
    QTemporaryDir system;
    const QString target = GetParam() == LinkTo::SameCard ? vol + "/Other" : system.path();
    ASSERT_TRUE(writeFile(sel + "/a.txt", QByteArray("CHOSEN-A-").repeated(2000)));
    QStringList outside;
    for (int i = 1; i <= 7; ++i) {
        const QString name = QString("f%1.txt").arg(i);
        ASSERT_TRUE(writeFile(sel + "/Sub/" + name, QByteArray("CHOSEN-SUB-").repeated(2000)));
        ASSERT_TRUE(writeFile(target + "/" + name, QByteArray("NOT-CHOSEN-").repeated(2000)));
        outside << target + "/" + name;
    }
    std::map<QString, QByteArray> before;
    for (const QString& file : outside)
        before[file] = sha256(file);

    // At the first pass in Sub, another process moves Sub away and puts a link in its place.
    std::atomic<bool> swapped = false;
    const QString moved = vol + "/Moved";
    const QStringList certified = wipe({sel}, [&](const QString& path) {
        if (!path.startsWith(sel + "/Sub/") || swapped.exchange(true))
            return;
        EXPECT_EQ(::rename(QFile::encodeName(sel + "/Sub"), QFile::encodeName(moved)), 0);
        EXPECT_EQ(::symlink(QFile::encodeName(target), QFile::encodeName(sel + "/Sub")), 0);
    });

    ASSERT_TRUE(swapped);
    for (const QString& file : outside) {
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_EQ(sha256(file), before[file]) << file.toStdString();
    }
    for (const QString& path : certified)
        EXPECT_TRUE(gone(path)) << path.toStdString();
    EXPECT_EQ(certified, QStringList{sel + "/a.txt"});
    // The chosen files were wiped where they were moved to.
    EXPECT_EQ(QDir(moved).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    expectNamed(sel + "/Sub", "moved or replaced by another program");
}

INSTANTIATE_TEST_SUITE_P(Links, SwappedUnderTheWalk,
                         testing::Values(LinkTo::SameCard, LinkTo::SystemDisk), [](const auto& p) {
                             return p.param == LinkTo::SameCard ? "ToTheSameCard"
                                                                : "ToTheSystemDisk";
                         });

TEST_F(WalkOnVolumes, AChosenFolderReplacedBeforeTheWalkReachesItIsLeftAlone) {
    MountStack mounts;
    if (const QString why = mountVolume(Volume::Ext4, dir_.path(), mounts); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString vol = dir_.filePath("vol");
    const QString sel = vol + "/Selected";
    const QString first = vol + "/first.txt";
    ASSERT_TRUE(QDir().mkpath(sel) && QDir().mkpath(vol + "/Other"));
    ASSERT_TRUE(writeFile(first, QByteArray("CHOSEN-FIRST-").repeated(2000)));
    ASSERT_TRUE(writeFile(sel + "/chosen.txt", QByteArray("CHOSEN-").repeated(2000)));
    ASSERT_TRUE(writeFile(vol + "/Other/other.txt", QByteArray("NOT-CHOSEN-").repeated(2000)));
    const QByteArray other = sha256(vol + "/Other/other.txt");

    // While the first file is overwritten, another folder of the card takes the chosen one's
    // name.
    const QStringList certified = wipe({first, sel}, [&](const QString& path) {
        if (path != first)
            return;
        EXPECT_EQ(::rename(QFile::encodeName(sel), QFile::encodeName(vol + "/Moved")), 0);
        EXPECT_EQ(::rename(QFile::encodeName(vol + "/Other"), QFile::encodeName(sel)), 0);
    });

    EXPECT_EQ(sha256(sel + "/other.txt"), other);
    EXPECT_EQ(certified, QStringList{first});
    EXPECT_TRUE(gone(first));
    expectNamed(sel, "moved or replaced by another program");
}

// How the writer reaches the file: by the name the wipe opens, through a bind mount of its
// folder outside the volume, or under a hard link of another name in a subfolder of the
// selection.
enum class Route { SameName, BindMount, HardLink };

struct Writer {
    const char* name;
    Volume volume;
    Route route;
    bool holds;  // keeps the file open for writing, or appends and lets go at once
};

void PrintTo(const Writer& w, std::ostream* os) {
    *os << w.name;
}

// The short name the process runs under; empty once it is gone.
QString programOf(pid_t pid) {
    return QString::fromUtf8(readFile(QString("/proc/%1/comm").arg(pid))).trimmed();
}

// A program opens a file for writing as its passes begin.
class LateWriter : public WalkOnVolumes, public testing::WithParamInterface<Writer> {};

TEST_P(LateWriter, TheFileIsKeptAndNamedTheOthersAreWiped) {
    const Writer& c = GetParam();
    MountStack mounts;
    if (const QString why = mountVolume(c.volume, dir_.path(), mounts); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString sel = dir_.filePath("vol/Selected");
    ASSERT_TRUE(QDir().mkpath(sel));
    const QString held = sel + "/held.txt";
    ASSERT_TRUE(writeFile(sel + "/a.txt", QByteArray("CHOSEN-A-").repeated(2000)));
    ASSERT_TRUE(writeFile(held, QByteArray("CHOSEN-HELD-").repeated(2000)));
    ASSERT_TRUE(writeFile(sel + "/z.txt", QByteArray("CHOSEN-Z-").repeated(2000)));
    QString reached = held;
    if (c.route == Route::BindMount) {
        ASSERT_TRUE(mounts.bind(sel, dir_.filePath("bound"))) << mounts.error().toStdString();
        reached = dir_.filePath("bound/held.txt");
    } else if (c.route == Route::HardLink) {
        reached = sel + "/Sub/other-name.txt";
        ASSERT_TRUE(QDir().mkpath(sel + "/Sub"));
        ASSERT_EQ(::link(QFile::encodeName(held), QFile::encodeName(reached)), 0);
    }

    // Ends before the mounts go.
    std::unique_ptr<Background> writer;
    const QString ready = dir_.filePath("writer-ready");
    // A holder that has not written yet leaves the size as it is: only its being there tells.
    const QString script =
        c.holds ? "exec 3<>\"$0\"; exec sleep 60" : "printf WRITER-MARK >>\"$0\"; : > \"$1\"";
    const QStringList certified = wipe({sel}, [&](const QString& path) {
        if (path != held)
            return;
        writer = std::make_unique<Background>(std::vector<std::string>{
            "sh", "-c", script.toStdString(), QFile::encodeName(reached).toStdString(),
            QFile::encodeName(ready).toStdString()});
        ASSERT_TRUE(writer->running());
        // The holder is ready once it runs sleep with the file open. Hang guard only.
        const auto isReady = [&] {
            return c.holds ? programOf(writer->pid()) == "sleep" : QFile::exists(ready);
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!isReady() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(isReady());
    });

    ASSERT_TRUE(writer);
    ASSERT_TRUE(QFile::exists(held));
    if (!c.holds) {
        EXPECT_TRUE(readFile(held).contains("WRITER-MARK"));
    }
    EXPECT_EQ(certified, QStringList({sel + "/a.txt", sel + "/z.txt"}));
    for (const QString& path : certified)
        EXPECT_TRUE(gone(path)) << path.toStdString();
    if (c.holds)
        expectNamed(held, QString("sleep (process %1)").arg(writer->pid()));
    expectNamed(held, c.holds ? "may still write to it" : "changed its size");
}

INSTANTIATE_TEST_SUITE_P(
    Writers, LateWriter,
    testing::Values(
        Writer{"KeepsItOpen", Volume::Ext4, Route::SameName, true},
        Writer{"LetsGo", Volume::Ext4, Route::SameName, false},
        Writer{"KeepsItOpenThroughABindMount", Volume::Ext4, Route::BindMount, true},
        Writer{"KeepsItOpenUnderAnotherName", Volume::Ext4, Route::HardLink, true},
        Writer{"KeepsItOpenThroughABindMountOnNtfs3g", Volume::Ntfs3g, Route::BindMount, true},
        Writer{"KeepsItOpenUnderAnotherNameOnNtfs3g", Volume::Ntfs3g, Route::HardLink, true}),
    [](const auto& p) { return std::string(p.param.name); });

// What another program does to a large file once its first block is overwritten: writes a line
// at its start and lets go of it, gives it a further name outside the selection, renames it in
// its folder, or moves it out of the selection.
enum class Meddling { WritesALine, AddsAName, Renames, MovesOut };

struct MeddlingCase {
    const char* name;
    Volume volume;
    Meddling meddling;
};

void PrintTo(const MeddlingCase& c, std::ostream* os) {
    *os << c.name;
}

// A line written at the start of the file by a process of its own, which ends once it wrote it.
// The child only opens, writes and closes: nothing else is safe after a fork in a process with
// threads. Its open waits while the wipe holds its lease on the file.
class LineWriter {
public:
    explicit LineWriter(const QString& file) {
        const QByteArray path = QFile::encodeName(file);
        pid_ = ::fork();
        if (pid_ == 0) {
            static constexpr char kLine[] = "FOREIGN-LINE-9Z\n";
            const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            const bool wrote = fd >= 0 && ::pwrite(fd, kLine, sizeof kLine - 1, 0) ==
                                              static_cast<ssize_t>(sizeof kLine - 1);
            ::_exit(fd >= 0 && ::close(fd) == 0 && wrote ? 0 : 1);
        }
    }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;
    ~LineWriter() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // True when it wrote its line (waits for it to end; the wipe is over by then).
    bool wrote() {
        int status = 0;
        ended_ = pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_;
        return ended_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

class ChangedDuringThePasses : public WalkOnVolumes,
                               public testing::WithParamInterface<MeddlingCase> {};

TEST_P(ChangedDuringThePasses, NothingForeignIsCertifiedAwayAndNothingUnchosenIsEmptied) {
    const MeddlingCase& c = GetParam();
    MountStack mounts;
    if (const QString why = mountVolume(c.volume, dir_.path(), mounts); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString sel = dir_.filePath("vol/Selected");
    const QString elsewhere = dir_.filePath("vol/Elsewhere");
    ASSERT_TRUE(QDir().mkpath(sel) && QDir().mkpath(elsewhere));
    // Several runs of the pass writer, so that the pass goes on after the first block.
    const qsizetype size = (c.volume == Volume::Ntfs3g ? 10 : 20) << 20;
    const QString big = sel + "/big.bin";
    const QString small = sel + "/a.txt";
    ASSERT_TRUE(writeFile(big, QByteArray("CHOSEN-BIG-").repeated(size / 11 + 1).left(size)));
    ASSERT_TRUE(writeFile(small, QByteArray("CHOSEN-A-").repeated(2000)));
    const QString otherName =
        c.meddling == Meddling::Renames ? sel + "/renamed.bin" : elsewhere + "/other-name.bin";

    std::unique_ptr<LineWriter> writer;
    bool meddled = false;
    host_.onFirstBlock = [&] {
        const QByteArray from = QFile::encodeName(big);
        const QByteArray to = QFile::encodeName(otherName);
        switch (c.meddling) {
            case Meddling::WritesALine:
                writer = std::make_unique<LineWriter>(big);
                meddled = true;
                break;
            case Meddling::AddsAName:
                meddled = ::link(from.constData(), to.constData()) == 0;
                break;
            case Meddling::Renames:
            case Meddling::MovesOut:
                meddled = ::rename(from.constData(), to.constData()) == 0;
                break;
        }
    };
    const QStringList certified = wipe({big, small});
    ASSERT_TRUE(meddled);

    // The other file chosen is wiped all the same.
    EXPECT_TRUE(certified.contains(small)) << messages().join(" | ").toStdString();
    EXPECT_TRUE(gone(small));
    // The file under the name given holds the overwritten content, whole.
    const auto holdsOverwritten = [size](const QString& path) {
        return readFile(path) == QByteArray(size, '\0');
    };
    switch (c.meddling) {
        case Meddling::WritesALine:
            ASSERT_TRUE(writer->wrote());
            // Overwritten again and deleted; or kept and named, never certified with the line.
            if (certified.contains(big)) {
                EXPECT_TRUE(gone(big));
                EXPECT_TRUE(messages().isEmpty()) << messages().join(" | ").toStdString();
            } else {
                expectNamed(big, "opened it while it was overwritten");
            }
            break;
        case Meddling::AddsAName:
            EXPECT_FALSE(certified.contains(big));
            expectNamed(big, "gave it a further name while it was overwritten");
            EXPECT_TRUE(holdsOverwritten(big));
            EXPECT_TRUE(holdsOverwritten(otherName)) << "the other name was emptied";
            break;
        case Meddling::Renames:
            EXPECT_FALSE(certified.contains(big));
            expectNamed(big, "renamed it to " + otherName + " while it was overwritten");
            EXPECT_TRUE(holdsOverwritten(otherName)) << "the new name was emptied";
            break;
        case Meddling::MovesOut:
            EXPECT_FALSE(certified.contains(big));
            expectNamed(big, "moved it out of its folder while it was overwritten");
            EXPECT_TRUE(holdsOverwritten(otherName)) << "the file moved out was emptied";
            break;
    }
    for (const QString& text : messages())
        EXPECT_FALSE(text.contains("Rename Error")) << text.toStdString();

    // Neither the chosen content nor the line is left anywhere on the medium, unless in the file
    // kept under its name.
    const bool keptWithLine = QFile::exists(big) && readFile(big).contains("FOREIGN-LINE-9Z");
    mounts.clear();
    const QByteArray medium = readFile(dir_.filePath("volume.img"));
    ASSERT_FALSE(medium.isEmpty());
    EXPECT_FALSE(medium.contains("CHOSEN-BIG-"));
    EXPECT_FALSE(medium.contains("CHOSEN-A-"));
    if (!keptWithLine) {
        EXPECT_FALSE(medium.contains("FOREIGN-LINE-9Z"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meddlings, ChangedDuringThePasses,
    testing::Values(MeddlingCase{"LineWrittenOnExt4", Volume::Ext4, Meddling::WritesALine},
                    MeddlingCase{"NameAddedOnExt4", Volume::Ext4, Meddling::AddsAName},
                    MeddlingCase{"RenamedOnExt4", Volume::Ext4, Meddling::Renames},
                    MeddlingCase{"MovedOutOnExt4", Volume::Ext4, Meddling::MovesOut},
                    MeddlingCase{"LineWrittenOnNtfs3g", Volume::Ntfs3g, Meddling::WritesALine},
                    MeddlingCase{"NameAddedOnNtfs3g", Volume::Ntfs3g, Meddling::AddsAName},
                    MeddlingCase{"RenamedOnNtfs3g", Volume::Ntfs3g, Meddling::Renames},
                    MeddlingCase{"LineWrittenOnFuseFat", Volume::FuseFat, Meddling::WritesALine},
                    MeddlingCase{"RenamedOnFuseFat", Volume::FuseFat, Meddling::Renames}),
    [](const auto& p) { return std::string(p.param.name); });

// A loop device reads an image among the chosen files: the kernel holds the image open, no
// program does. Deleting it would leave what the loop device writes on the volume.
TEST_F(WalkOnVolumes, AnImageALoopDeviceReadsIsKeptAndSaidToBeOpenElsewhere) {
    MountStack mounts;
    if (const QString why = mountVolume(Volume::Ext4, dir_.path(), mounts); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString sel = dir_.filePath("vol/Selected");
    ASSERT_TRUE(QDir().mkpath(sel));
    const QString image = sel + "/disk.img";
    ASSERT_TRUE(writeFile(sel + "/a.txt", QByteArray("CHOSEN-A-").repeated(2000)));
    ASSERT_TRUE(writeFile(image, QByteArray("IMAGE-").repeated(100000)));
    const QByteArray before = sha256(image);
    const testsupport::LoopDevice loop(QFile::encodeName(image).toStdString());
    if (!loop.attached())
        GTEST_SKIP() << loop.skipReason();

    const QStringList certified = wipe({sel});

    EXPECT_EQ(certified, QStringList{sel + "/a.txt"});
    EXPECT_EQ(sha256(image), before);
    expectNamed(image, "no program holding it can be found");
}

struct Unchangeable {
    const char* name;
    Volume volume;
    const char* mark;  // chattr's mark, or none: a file NTFS compresses
    const char* why;
};

class KeptWhereItLies : public WalkOnVolumes, public testing::WithParamInterface<Unchangeable> {};

TEST_P(KeptWhereItLies, IsNamedAndTheWipeGoesOnToTheSummary) {
    const Unchangeable& c = GetParam();
    MountStack mounts;
    if (const QString why = mountVolume(c.volume, dir_.path(), mounts); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString sel = dir_.filePath("vol/Selected");
    ASSERT_TRUE(QDir().mkpath(sel + "/Inner"));
    const QString kept = sel + "/Inner/kept.txt";
    if (c.mark == nullptr) {
        // Files made in a folder marked compressed are compressed.
        std::array<std::uint8_t, 4> attributes{0x10, 0x08, 0x00, 0x00};
        ASSERT_EQ(::setxattr(QFile::encodeName(sel + "/Inner"), "system.ntfs_attrib",
                             attributes.data(), attributes.size(), 0),
                  0);
    }
    ASSERT_TRUE(writeFile(sel + "/a.txt", QByteArray("CHOSEN-A-").repeated(2000)));
    ASSERT_TRUE(writeFile(kept, QByteArray("KEEP-AS-IT-IS-").repeated(2000)));
    ASSERT_TRUE(writeFile(sel + "/z.txt", QByteArray("CHOSEN-Z-").repeated(2000)));
    QString log;
    if (c.mark != nullptr) {
        ASSERT_TRUE(runTool("chattr", {c.mark, kept}, &log)) << log.toStdString();
    } else {
        std::array<std::uint8_t, 4> attributes{};
        ASSERT_EQ(::getxattr(QFile::encodeName(kept), "system.ntfs_attrib", attributes.data(),
                             attributes.size()),
                  4);
        ASSERT_NE(attributes[1] & 0x08, 0) << "the file was not compressed";
    }
    const QByteArray before = sha256(kept);

    const QStringList certified = wipe({sel});

    expectNamed(kept, c.why);
    EXPECT_EQ(sha256(kept), before);
    EXPECT_EQ(certified, QStringList({sel + "/a.txt", sel + "/z.txt"}));
    for (const QString& path : certified)
        EXPECT_TRUE(gone(path)) << path.toStdString();
    if (c.mark != nullptr)
        runTool("chattr", {QString(c.mark).replace('+', '-'), kept}, &log);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeptWhereItLies,
    testing::Values(Unchangeable{"ImmutableOnExt4Loop", Volume::Ext4, "+i", "immutable"},
                    Unchangeable{"AppendOnlyOnExt4Loop", Volume::Ext4, "+a", "append-only"},
                    Unchangeable{"CompressedOnNtfs3g", Volume::Ntfs3g, nullptr, "compressed"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
