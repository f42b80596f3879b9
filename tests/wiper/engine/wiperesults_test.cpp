// What a wipe tells when it did not do everything it was asked: the items it keeps (a name that
// is not UTF-8 text, a file another process holds open, a path longer than the system takes), a
// metadata clean-up that left names behind and a volume that went away during the fill; each is
// named once with its reason and none is in the certificate. Also: the message of a cancel that
// stopped inside a file, the refused starts of a free-space wipe, and the progress range of every
// method.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <climits>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineTestFixture.h"
#include "WipeEngineTestSupport.h"
#include "platform/base/FileIo.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/engine/fat/FatScrubber.h"
#include "wiper/engine/methods/CRandomWrite.h"
#include "wiper/engine/ntfs/MftScrubber.h"

namespace {

// Removes everything below the folder through handles, so that names that are not text and
// paths beyond the system's limit go too.
void removeBelow(int folder) {
    const int copy = ::dup(folder);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (dir == nullptr) {
        if (copy >= 0)
            ::close(copy);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            const platform::FileHandle child(
                ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.get() >= 0)
                removeBelow(child.get());
            ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

// A FAT scrubber that meets a looping cluster chain: it tells so and leaves the names.
class LoopingChainFat : public FatScrubber {
public:
    FsType Init(const QString& folder, const QString&) override {
        return FatScrubber::Init(folder, QStringLiteral("FAT"));
    }
    bool Run(const QString& folder) override {
        FatScrubber::Run(folder);
        TellProblem(QStringLiteral("The names of the deleted files on %1 could not all be "
                                   "removed:\nthe cluster chain of \\DCIM\\ loops")
                        .arg(folder));
        return false;
    }
};

class WipeResultsTest : public EngineTestFixture {
public:
    QString make(const QString& name, qsizetype size) {
        const QString path = root_ + "/" + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'M'));
        return path;
    }

    // Wipes the folder with Zero Write and waits for the end.
    void wipeFolder(const QString& folder) {
        auto wipe = makeEngine();
        ASSERT_TRUE(wipe->StartDelete({folder}, 2));
        waitForEnd(*wipe);
    }

    std::unique_ptr<CWipeEngine> engine() { return makeEngine(); }
    const QString& root() const { return root_; }
    FakeHost& host() { return host_; }
    QProcess& holder() { return holder_; }

protected:
    void TearDown() override {
        if (holder_.state() != QProcess::NotRunning) {
            holder_.kill();
            holder_.waitForFinished();
        }
        const platform::FileHandle top(
            ::open(QFile::encodeName(dir_.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        removeBelow(top.get());
    }

    QProcess holder_;
};

struct SilentCase {
    const char* name;
    // Prepares the case and runs the wipe; returns the path that must be kept (empty: none) and
    // the reason the message must give.
    std::function<std::pair<QString, QString>(WipeResultsTest&)> run;
};

class SilentCases : public WipeResultsTest, public testing::WithParamInterface<SilentCase> {};

TEST_P(SilentCases, NamedOnceWithItsReasonAndNotCertified) {
    const auto [kept, reason] = GetParam().run(*this);

    const std::lock_guard lock(messagesMutex_);
    ASSERT_EQ(messages_.size(), 1) << messages_.join(" | ").toStdString();
    EXPECT_TRUE(messages_[0].contains(reason)) << messages_[0].toStdString();
    if (!kept.isEmpty()) {
        EXPECT_TRUE(messages_[0].contains(kept)) << messages_[0].toStdString();
    }
    // What the user gets as a certificate never lists the kept item, nor the folder holding it.
    if (host_.summary) {
        EXPECT_FALSE(host_.summary->paths.contains(kept));
        EXPECT_FALSE(host_.summary->paths.contains(root_ + "/Top"));
        EXPECT_TRUE(host_.summary->paths.contains(root_ + "/Top/ok.txt"));
        EXPECT_EQ(host_.summary->sizeKb, 2u) << "only what was wiped counts";
    }
    EXPECT_FALSE(host_.certificate.has_value());
    EXPECT_FALSE(WipeSlot::Busy());
}

const SilentCase kSilentCases[] = {
    {"NameNotUtf8",
     [](WipeResultsTest& c) {
         c.make("Top/ok.txt", 2048);
         const QByteArray raw = QFile::encodeName(c.root() + "/Top/") + "caf\xE9.jpg";
         const platform::FileHandle fd(
             ::open(raw.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
         EXPECT_EQ(::write(fd.get(), "secret", 6), 6);
         c.wipeFolder(c.root() + "/Top");
         struct stat info {};
         EXPECT_EQ(::lstat(raw.constData(), &info), 0) << "kept, not wiped";
         EXPECT_TRUE(c.host().summary.has_value());
         return std::pair{c.root() + "/Top/caf\\xE9.jpg", QStringLiteral("not valid UTF-8")};
     }},
    {"OpenInAnotherProcess",
     [](WipeResultsTest& c) {
         c.make("Top/ok.txt", 2048);
         const QString held = c.make("Top/held.log", 5000);
         c.holder().setStandardOutputFile(held, QIODevice::Append);
         c.holder().start(QStringLiteral("sleep"), {QStringLiteral("60")});
         EXPECT_TRUE(c.holder().waitForStarted());
         c.wipeFolder(c.root() + "/Top");
         QFile file(held);
         EXPECT_TRUE(file.open(QIODevice::ReadOnly));
         EXPECT_EQ(file.readAll(), QByteArray(5000, 'M')) << "nothing written";
         EXPECT_TRUE(c.host().summary.has_value());
         return std::pair{
             held, QStringLiteral("is open in sleep (process %1)").arg(c.holder().processId())};
     }},
    {"PathBeyondTheLimit",
     [](WipeResultsTest& c) {
         c.make("Top/ok.txt", 2048);
         // Folders of 200 characters, one in another, until the path is far beyond the limit.
         platform::FileHandle at(::open(QFile::encodeName(c.root() + "/Top").constData(),
                                        O_RDONLY | O_DIRECTORY | O_CLOEXEC));
         const std::string level(200, 'd');
         QString deepest = c.root() + "/Top";
         while (QFile::encodeName(deepest).size() < PATH_MAX + 600) {
             EXPECT_EQ(::mkdirat(at.get(), level.c_str(), 0700), 0);
             at = platform::FileHandle(
                 ::openat(at.get(), level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
             deepest += "/" + QString::fromStdString(level);
         }
         const platform::FileHandle file(
             ::openat(at.get(), "photo.jpg", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
         EXPECT_GE(file.get(), 0);
         c.wipeFolder(c.root() + "/Top");
         EXPECT_TRUE(c.host().summary.has_value());
         // The first folder whose path is too long is named; nothing below it, no folder above.
         QString first = c.root() + "/Top";
         while (QFile::encodeName(first).size() < PATH_MAX)
             first += "/" + QString::fromStdString(level);
         return std::pair{first,
                          QStringLiteral("longer than the system allows (%1 bytes)").arg(PATH_MAX)};
     }},
    {"ScrubMeetsALoopingChain",
     [](WipeResultsTest& c) {
         c.make("Top/ok.txt", 2048);
         auto wipe = c.engine();
         wipe->SetScrubbers(std::make_unique<LoopingChainFat>(), std::make_unique<MftScrubber>());
         EXPECT_TRUE(wipe->StartDelete({c.root() + "/Top"}, 2));
         waitForEnd(*wipe);
         EXPECT_FALSE(QFile::exists(c.root() + "/Top/ok.txt")) << "the data was wiped";
         // No summary, so no certificate.
         EXPECT_FALSE(c.host().summary.has_value());
         // The words say which traces may still be read.
         return std::pair{QString(),
                          QStringLiteral("loops\nThe files were overwritten and deleted, except "
                                         "those named as kept. Their deleted directory entries "
                                         "were not all cleared: the names, dates and sizes of the "
                                         "deleted files may still be readable in their folders. "
                                         "No certificate is issued.")};
     }},
    {"VolumeGoneDuringTheFill",
     [](WipeResultsTest& c) {
         auto wipe = c.engine();
         const QString root = c.root();
         wipe->SetFreeSpaceQuery([](const QString&) { return std::uint64_t{6 << 20}; });
         // The volume leaves while the first fill file is written.
         c.host().onFirstBlock = [root] { QDir().rename(root, root + "-gone"); };
         EXPECT_TRUE(wipe->StartWipeFreeSpace(root));
         waitForEnd(*wipe);
         return std::pair{QString(), QStringLiteral("The volume %1 went away during the wipe "
                                                    "(No such file or directory)")
                                         .arg(root)};
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, SilentCases, testing::ValuesIn(kSilentCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Cancel answered Yes inside a file: the file is kept under its name and the user is told that
// its content is already gone, in whole or in part.
TEST_F(WipeResultsTest, CancelInsideAFileNamesTheKeptFile) {
    // Several of the pass writer's runs, so that the stop lands inside the file.
    const QString big = make("big.mov", 16 << 20);
    auto wipe = makeEngine();
    std::atomic<CancelGate*> gate = nullptr;
    std::mutex started;
    started.lock();
    host_.onFirstBlock = [&] {
        const std::lock_guard wait(started);
        gate.load()->Stop();
    };
    ASSERT_TRUE(wipe->StartDelete({big}, 2));
    gate = host_.link->GetWorkerGate();
    started.unlock();
    waitForEnd(*wipe);

    EXPECT_TRUE(QFile::exists(big));
    EXPECT_FALSE(host_.summary.has_value());
    const std::lock_guard lock(messagesMutex_);
    ASSERT_EQ(messages_.size(), 1) << messages_.join(" | ").toStdString();
    EXPECT_EQ(messages_[0], "The wipe was cancelled while " + big +
                                " was being overwritten.\nThe file is kept under its name, but "
                                "its content is already overwritten, in whole or in part.");
}

// A wipe that cannot start says so; nothing is written.
TEST_F(WipeResultsTest, RefusedStartsAreTold) {
    {
        auto wipe = makeEngine();
        wipe->SetFreeSpaceQuery([](const QString&) { return std::nullopt; });
        EXPECT_FALSE(wipe->StartWipeFreeSpace(root_));
        EXPECT_EQ(wipe->WhyNoDriveWipe(root_), "The free space of " + root_ + " cannot be read.");
    }
    {
        const WipeSlot taken;
        auto wipe = makeEngine();
        wipe->SetFreeSpaceQuery([](const QString&) { return std::uint64_t{1 << 20}; });
        EXPECT_FALSE(wipe->ReserveWipeSlot());
        EXPECT_TRUE(wipe->WhyNoDriveWipe(root_).has_value());
        EXPECT_FALSE(wipe->StartWipeFreeSpace(root_));
        const QString photo = make("photo.jpg", 10);
        EXPECT_FALSE(wipe->StartDelete({photo}, 2));
        EXPECT_TRUE(QFile::exists(photo));
        EXPECT_EQ(host_.confirms, 0);
    }
    const std::lock_guard lock(messagesMutex_);
    ASSERT_EQ(messages_.size(), 3);
    EXPECT_EQ(messages_[0], "The free space of " + root_ +
                                " cannot be read.\nNothing was written: the free space of " +
                                root_ + " was not wiped.");
    EXPECT_EQ(messages_[1],
              "Another wipe is running. Let it finish before you start a new "
              "one.\nNothing was written: the free space of " +
                  root_ + " was not wiped.");
    EXPECT_EQ(messages_[2], "Another wipe is running. Let it finish before you start a new one.");
    EXPECT_EQ(QDir(root_).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"photo.jpg"});
}

struct RangeCase {
    int method;
    int randomPasses;  // Random Write only
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << "method " << c.method << ", random passes " << c.randomPasses;
}

class ProgressRange : public WipeResultsTest, public testing::WithParamInterface<RangeCase> {};

// The bar's range is the passes this run writes times the size, and the passes fill it exactly.
TEST_P(ProgressRange, IsThePassesWrittenAndTheWipeFillsIt) {
    const RangeCase c = GetParam();
    const QString file = make("clip.mov", 70000);
    auto wipe = engine();
    wipe->SetRandomPasses(c.randomPasses);
    ASSERT_TRUE(wipe->StartDelete({file}, c.method));
    waitForEnd(*wipe);

    const int passes = c.method == 3 ? c.randomPasses : wipe->Methods()[c.method]->GetPasses();
    EXPECT_EQ(host_.progress->range, static_cast<std::uint64_t>(passes) * 70000u);
    EXPECT_EQ(host_.progress->progressed, host_.progress->range);
    EXPECT_FALSE(QFile::exists(file));
}

INSTANTIATE_TEST_SUITE_P(Methods, ProgressRange,
                         testing::Values(RangeCase{0, 1}, RangeCase{1, 1}, RangeCase{2, 1},
                                         RangeCase{3, 1}, RangeCase{3, 5}, RangeCase{3, 9},
                                         RangeCase{4, 1}, RangeCase{5, 1}, RangeCase{6, 1},
                                         RangeCase{7, 1}, RangeCase{8, 1}, RangeCase{9, 1},
                                         RangeCase{10, 1}, RangeCase{11, 1}, RangeCase{12, 1},
                                         RangeCase{13, 1}),
                         [](const auto& p) {
                             return "Method" + std::to_string(p.param.method) + "Passes" +
                                    std::to_string(p.param.randomPasses);
                         });

}  // namespace
