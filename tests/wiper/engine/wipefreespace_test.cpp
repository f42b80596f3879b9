// The free-space wipe of the deletion engine with a fake host and a made-up free byte count on a
// temporary folder: the fill files and their sizes, the count line, the spread over group
// folders, the metadata branch by file system, Cancel during the fill, a fill that falls short,
// an existing "WipeSpace" and the refusals before anything starts.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <sys/resource.h>

#include "EngineTestFixture.h"
#include "WipeEngineTestSupport.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/WipeSlot.h"

namespace {

constexpr std::uint64_t kMB = 1048576;

// The FAT scrubber's calls in order, with the folders registered; the type is the test's.
class CallsFat : public FatScrubber {
public:
    CallsFat(QStringList& calls, FsType type) : calls_(calls), type_(type) {}
    FsType Init(const QString& folder, const QString&) override {
        calls_ << "Init " + folder;
        m_type = type_;
        return m_type;
    }
    bool RegisterFolder(const QString& folder, bool target) override {
        calls_ << QString("Register%1 %2").arg(target ? "Target" : "").arg(folder);
        return FatScrubber::RegisterFolder(folder, target);
    }
    void SetWipeAll(bool all) override {
        calls_ << QString("WipeAll %1").arg(all);
        FatScrubber::SetWipeAll(all);
    }
    bool Run(const QString& folder) override {
        // The fill folders stand while the names in them are cleared, and are gone for the
        // scrub that clears their own names.
        calls_ << QString("Run %1 %2")
                      .arg(folder)
                      .arg(QDir(folder + "/WipeSpace").exists() ? "with-WipeSpace" : "clean");
        return FatScrubber::Run(folder);
    }
    void Cleanup() override { calls_ << "Cleanup"; }
    void CloseVolume() override { calls_ << "CloseVolume"; }

private:
    QStringList& calls_;
    FsType type_;
};

class CallsMft : public MftScrubber {
public:
    explicit CallsMft(QStringList& calls) : calls_(calls) {}
    bool Scrub(const QString& folder, bool all) override {
        // The fill folder is gone before the free records are reset.
        calls_ << QString("Scrub%1 %2 %3")
                      .arg(all ? "All" : "")
                      .arg(folder)
                      .arg(QDir(folder + "/WipeSpace").exists() ? "with-WipeSpace" : "clean");
        return true;
    }

private:
    QStringList& calls_;
};

class FreeSpaceTest : public EngineTestFixture {
protected:
    // An engine that sees `free` bytes free at the start and none after the fill.
    std::unique_ptr<CWipeEngine> engine(std::uint64_t free) {
        auto made = makeEngine();
        made->SetScrubbers(std::make_unique<CallsFat>(calls_, FsType::Fat32),
                           std::make_unique<CallsMft>(calls_));
        auto asked = std::make_shared<int>(0);
        made->SetFreeSpaceQuery([free, asked](const QString&) -> std::optional<std::uint64_t> {
            return (*asked)++ == 0 ? free : 0;
        });
        return made;
    }

    // Every file under the root with its size, by path relative to the root.
    std::map<QString, qint64> files() const {
        std::map<QString, qint64> all;
        QDirIterator it(root_, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            all[QDir(root_).relativeFilePath(it.filePath())] = it.fileInfo().size();
        }
        return all;
    }

    QStringList entries() const {
        return QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                     QDir::System);
    }

    QStringList calls_;
};

struct FillCase {
    const char* name;
    std::uint64_t free;
    std::map<QString, qint64> files;  // the fill files when the fill is over
    QString lastCount;
};

class FillTest : public FreeSpaceTest, public testing::WithParamInterface<FillCase> {};

TEST_P(FillTest, FillFilesTakeTheFreeSpaceAndAreGoneAfterwards) {
    const FillCase& c = GetParam();
    session_.m_bSessionMethod = true;
    session_.m_nSessionMethod = 3;  // the run's method: fill and certificate use it
    auto wipe = engine(c.free);
    std::map<QString, qint64> filled;
    bool overwritten = true;
    host_.onShowControl = [&] {
        filled = files();
        for (const auto& [path, size] : filled) {
            QFile file(root_ + "/" + path);
            overwritten = overwritten && file.open(QIODevice::ReadOnly) &&
                          file.readAll() != QByteArray(size, '\0');
        }
    };

    ASSERT_TRUE(wipe->StartWipeFreeSpace(root_ + "/"));
    EXPECT_EQ(host_.progressTitle, "Wiping Drive " + root_ + "/");
    EXPECT_EQ(wipe->GetWorkerGate(), nullptr);
    waitForEnd(*wipe);

    EXPECT_EQ(filled, c.files);
    EXPECT_TRUE(overwritten);
    FakeProgress& progress = *host_.progress;
    EXPECT_EQ(progress.range, c.free);
    EXPECT_EQ(progress.progressed, c.free);
    EXPECT_EQ(progress.counts.last(), c.lastCount);
    EXPECT_EQ(progress.passLines.first(), "Writing zeros on \nDrive " + root_ + "/");
    // Controls of the fill hidden, the deletion's one shown; the bar counts the fill files. The
    // elapsed time stays in view.
    EXPECT_EQ(progress.shown,
              (std::map<int, bool>{
                  {1031, false}, {1040, false}, {1061, false}, {1062, false}, {1063, true}}));
    EXPECT_EQ(progress.stepRange, c.files.size());
    EXPECT_EQ(progress.positions.size(), c.files.size());
    EXPECT_FALSE(progress.cancelEnabled);
    EXPECT_GE(progress.ended, 1);

    EXPECT_TRUE(entries().isEmpty()) << entries().join(",").toStdString();
    EXPECT_EQ(messages_, QStringList({"Wipe is Complete"}));
    ASSERT_TRUE(host_.certificate.has_value());
    EXPECT_EQ(host_.certificate->target, root_ + "/");
    EXPECT_EQ(host_.certificate->method, wipe->GetMethodName(3));
    EXPECT_FALSE(host_.certificate->paths.has_value());
    EXPECT_FALSE(host_.certificateTitleFlag);
    EXPECT_EQ(host_.commands, std::vector<bool>({false, true}));
    EXPECT_EQ(host_.refreshes, 1);
    EXPECT_FALSE(WipeSlot::Busy());
}

std::map<QString, qint64> megabyteFiles(int count) {
    std::map<QString, qint64> all;
    for (int i = 1; i <= count; ++i)
        all[QString("WipeSpace/1/Vorquelm %1").arg(i)] = kMB;
    return all;
}

std::map<QString, qint64> withRest(std::map<QString, qint64> all, int number, qint64 size) {
    all[QString("WipeSpace/1/Vorquelm %1").arg(number)] = size;
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillTest,
    testing::Values(FillCase{"TenAndAHalfMegabytes", 10 * kMB + kMB / 2,
                             withRest(megabyteFiles(10), 11, 524288), "Sector 21504"},
                    FillCase{"BelowOneMegabyte", 300007, withRest({}, 1, 300007), "Sector 585"},
                    FillCase{"ExactlyThreeMegabytes", 3 * kMB, megabyteFiles(3), "Sector 6144"}),
    [](const auto& p) { return std::string(p.param.name); });

struct FreeSpaceBranchCase {
    const char* name;
    FsType type;
    bool ntfs;
};

class FreeSpaceBranchTest : public FreeSpaceTest,
                            public testing::WithParamInterface<FreeSpaceBranchCase> {};

TEST_P(FreeSpaceBranchTest, FillSpreadsOverFoldersAndTheMetadataCleanUpFitsTheFileSystem) {
    const FreeSpaceBranchCase& c = GetParam();
    auto wipe = engine(10 * kMB + 100);
    wipe->SetScrubbers(std::make_unique<CallsFat>(calls_, c.type),
                       std::make_unique<CallsMft>(calls_));
    wipe->SetFillFilesPerFolder(4);
    wipe->SetReportTitleFlag(true);
    std::map<QString, qint64> filled;
    host_.onShowControl = [&] { filled = files(); };
    ASSERT_TRUE(wipe->StartWipeFreeSpace(root_));
    waitForEnd(*wipe);

    // Four files a folder, the rest in the last.
    std::map<QString, qint64> expected;
    for (int i = 1; i <= 10; ++i)
        expected[QString("WipeSpace/%1/Vorquelm %2").arg((i - 1) / 4 + 1).arg(i)] = kMB;
    expected["WipeSpace/3/Vorquelm 11"] = 100;
    EXPECT_EQ(filled, expected);

    const QStringList fat = {"Init " + root_,
                             "RegisterTarget " + root_,
                             "WipeAll 1",
                             "Run " + root_ + " with-WipeSpace",
                             "Run " + root_ + " clean",
                             "Cleanup",
                             "CloseVolume"};
    const QStringList ntfs = {"Init " + root_, "ScrubAll " + root_ + " clean", "CloseVolume"};
    // A file system with no names to clear: the fill folders go, and nothing is scrubbed.
    const QStringList other = {"Init " + root_, "CloseVolume"};
    EXPECT_EQ(calls_, c.ntfs ? ntfs : c.type == FsType::Unknown ? other : fat);
    EXPECT_TRUE(entries().isEmpty()) << entries().join(",").toStdString();
    EXPECT_EQ(messages_, QStringList({"Wipe is Complete"}));
    EXPECT_TRUE(host_.certificate.has_value());
    EXPECT_TRUE(host_.certificateTitleFlag);
}

INSTANTIATE_TEST_SUITE_P(Types, FreeSpaceBranchTest,
                         testing::Values(FreeSpaceBranchCase{"Fat16", FsType::Fat16, false},
                                         FreeSpaceBranchCase{"Ntfs", FsType::Ntfs, true},
                                         FreeSpaceBranchCase{"Unknown", FsType::Unknown, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Cancel holds the fill at a block; No lets it go on, Yes stops it and leaves nothing behind.
class FreeSpaceCancelTest : public FreeSpaceTest, public testing::WithParamInterface<bool> {};

TEST_P(FreeSpaceCancelTest, CancelDuringTheFill) {
    const bool yes = GetParam();
    auto wipe = engine(3 * kMB + 5);
    std::atomic<CancelGate*> gate = nullptr;
    std::mutex started;
    started.lock();
    host_.onFirstBlock = [&] {
        const std::lock_guard wait(started);
        gate.load()->Hold();
    };
    ASSERT_TRUE(wipe->StartWipeFreeSpace(root_));
    gate = host_.link->GetFreeSpaceWorkerGate();
    ASSERT_NE(gate.load(), nullptr);
    started.unlock();
    while (!gate.load()->HoldsWorker())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(QFile::exists(root_ + "/WipeSpace/1/Vorquelm 1"));

    if (yes) {
        gate.load()->Stop();
        host_.link->CancelWipeFreeSpace();
    } else {
        gate.load()->Release();
    }
    waitForEnd(*wipe);

    EXPECT_TRUE(entries().isEmpty()) << entries().join(",").toStdString();
    EXPECT_EQ(host_.certificate.has_value(), !yes);
    EXPECT_EQ(messages_, yes ? QStringList() : QStringList({"Wipe is Complete"}));
    EXPECT_EQ(calls_.isEmpty(), yes);
    EXPECT_EQ(host_.commands, std::vector<bool>({false, true}));
    EXPECT_EQ(host_.refreshes, 1);
    if (yes) {
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System))
            EXPECT_FALSE(fd.symLinkTarget().startsWith(root_));
    }
    EXPECT_FALSE(WipeSlot::Busy());
}

INSTANTIATE_TEST_SUITE_P(Answers, FreeSpaceCancelTest, testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Yes" : "No"; });

// Writes beyond a size limit fail, as on a volume that fills up before the free space it
// reported is taken.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST_F(FreeSpaceTest, FillThatFallsShortIsReportedAndNotCertified) {
    auto wipe = engine(2 * kMB);
    // The volume still reports free space after the fill.
    wipe->SetFreeSpaceQuery([](const QString&) { return std::optional<std::uint64_t>(2 * kMB); });
    {
        const FileSizeLimit limit(kMB / 2);
        ASSERT_TRUE(wipe->StartWipeFreeSpace(root_));
        waitForEnd(*wipe);
    }
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith("The free space of " + root_ + " was not wiped completely"))
        << messages_[0].toStdString();
    EXPECT_FALSE(host_.certificate.has_value());
    // What was filled is still deleted and cleaned up.
    EXPECT_TRUE(entries().isEmpty()) << entries().join(",").toStdString();
    EXPECT_TRUE(calls_.contains("Run " + root_ + " clean"));
    EXPECT_EQ(host_.commands, std::vector<bool>({false, true}));
}

// The volume refuses part way through a fill file: the file keeps what the volume took, and the
// method's passes go over all of it (the random pass leaves no byte of the first pass's zeros
// or of the old data).
TEST_F(FreeSpaceTest, AFillFileCutShortIsOverwrittenAsFarAsTheVolumeTookIt) {
    session_.m_bSessionMethod = true;
    session_.m_nSessionMethod = 3;
    auto wipe = engine(2 * kMB);
    std::map<QString, qint64> filled;
    QByteArray tail;
    host_.onShowControl = [&] {
        filled = files();
        QFile file(root_ + "/WipeSpace/1/Vorquelm 1");
        if (file.open(QIODevice::ReadOnly))
            tail = file.readAll().right(1000);
    };
    {
        const FileSizeLimit limit(kMB / 2 + 1000);
        ASSERT_TRUE(wipe->StartWipeFreeSpace(root_));
        waitForEnd(*wipe);
    }
    EXPECT_EQ(filled, (std::map<QString, qint64>{{"WipeSpace/1/Vorquelm 1", kMB / 2 + 1000}}));
    ASSERT_EQ(tail.size(), 1000);
    EXPECT_NE(tail, QByteArray(1000, '\0'));
    // The volume reports no free byte afterwards: the fill reached the end of the space.
    EXPECT_EQ(messages_, QStringList({"Wipe is Complete"}));
}

enum class Existing { Folder, File, Link };

void PrintTo(Existing e, std::ostream* os) {
    *os << (e == Existing::Folder ? "Folder" : e == Existing::File ? "File" : "Link");
}

class ExistingWipeSpaceTest : public FreeSpaceTest, public testing::WithParamInterface<Existing> {};

TEST_P(ExistingWipeSpaceTest, IsLeftAloneAndTheWipeRefused) {
    const QString space = root_ + "/WipeSpace";
    const QString elsewhere = dir_.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    switch (GetParam()) {
        case Existing::Folder:
            ASSERT_TRUE(QDir().mkpath(space));
            break;
        case Existing::File:
            break;
        case Existing::Link:
            ASSERT_TRUE(QFile::link(elsewhere, space));
            break;
    }
    const QString mine = GetParam() == Existing::File ? space : space + "/Vorquelm 1";
    if (GetParam() != Existing::Link) {
        QFile file(mine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    auto wipe = engine(3 * kMB);
    EXPECT_FALSE(wipe->StartWipeFreeSpace(root_));

    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].startsWith("\"" + space + "\" already exists"));
    EXPECT_EQ(host_.progress, nullptr);
    EXPECT_TRUE(host_.commands.empty());
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    if (GetParam() != Existing::Link) {
        QFile file(mine);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "mine");
    }
    EXPECT_FALSE(WipeSlot::Busy());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExistingWipeSpaceTest,
                         testing::Values(Existing::Folder, Existing::File, Existing::Link),
                         [](const auto& p) {
                             return p.param == Existing::Folder ? "Folder"
                                    : p.param == Existing::File ? "File"
                                                                : "Link";
                         });

TEST_F(FreeSpaceTest, NothingStartsWithoutFreeSpaceOrWindowOrWhileAWipeRuns) {
    auto unreadable = engine(0);
    unreadable->SetFreeSpaceQuery([](const QString&) { return std::optional<std::uint64_t>(); });
    EXPECT_FALSE(unreadable->StartWipeFreeSpace(root_));
    EXPECT_EQ(host_.progress, nullptr);

    host_.failDriveWindow = true;
    EXPECT_FALSE(engine(kMB)->StartWipeFreeSpace(root_));
    host_.failDriveWindow = false;

    const WipeSlot other;
    EXPECT_FALSE(engine(kMB)->StartWipeFreeSpace(root_));

    // Each refusal is told, and says that nothing was wiped.
    ASSERT_EQ(messages_.size(), 3);
    for (const QString& message : messages_)
        EXPECT_TRUE(
            message.endsWith("Nothing was written: the free space of " + root_ + " was not wiped."))
            << message.toStdString();
    EXPECT_TRUE(host_.commands.empty());
    EXPECT_TRUE(entries().isEmpty());
}

// The engine itself fills only the whole of a listed removable volume, whoever asks it.
struct RootCase {
    const char* name;
    const char* root;  // below the card folder ("" = the card folder itself)
    bool listed;       // the card folder is listed as a removable volume
    bool systemDisk;   // ... on a disk of the running system
    bool gone;         // ... but nothing is there any more
    const char* message;
};

class RootRefusalTest : public FreeSpaceTest, public testing::WithParamInterface<RootCase> {};

TEST_P(RootRefusalTest, NothingIsWrittenAndTheUserIsTold) {
    const RootCase& c = GetParam();
    ASSERT_TRUE(QDir().mkpath(root_ + "/DCIM"));
    auto wipe = engine(3 * kMB);
    platform::RemovableVolume card;
    card.source = "/dev/made-up-card";
    card.mountPoint = QFile::encodeName(root_).toStdString();
    card.systemDisk = c.systemDisk;
    std::vector<platform::RemovableVolume> listed;
    if (c.listed)
        listed.push_back(card);
    wipe->SetVolumeSource([listed] { return platform::RemovableVolumes(listed); });
    wipe->SetMediumCheck([](const QString&) { return QString(); });
    if (c.gone) {
        ASSERT_TRUE(QDir(root_).removeRecursively());
    }
    const QString root = root_ + c.root;

    EXPECT_FALSE(wipe->StartWipeFreeSpace(root + "/"));

    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0].section('\n', 0, 0), root + c.message);
    EXPECT_EQ(host_.progress, nullptr);
    EXPECT_TRUE(host_.commands.empty());
    EXPECT_FALSE(QFileInfo::exists(root + "/WipeSpace"));
    EXPECT_FALSE(QFileInfo::exists(root_ + "/WipeSpace"));
    EXPECT_FALSE(WipeSlot::Busy());
}

INSTANTIATE_TEST_SUITE_P(
    Roots, RootRefusalTest,
    testing::Values(RootCase{"NotListed", "", false, false, false,
                             " is not where a removable drive is mounted."},
                    RootCase{"FolderOfTheVolume", "/DCIM", true, false, false,
                             " is not where a removable drive is mounted."},
                    RootCase{"OnTheSystemDisk", "", true, true, false,
                             " lies on a disk of the running system and is not wiped."},
                    RootCase{"NoLongerThere", "", true, false, true,
                             " is not where a removable drive is mounted."}),
    [](const auto& p) { return std::string(p.param.name); });

// Random Write writes one pass unless a count was chosen (1 to 9; a count outside is taken as the
// nearest), from every entry: the file wipe (the bench's and a Delete command's engine alike)
// and the free-space wipe (Wipe Drive's too).
struct RandomPassesCase {
    const char* name;
    bool freeSpace;
    std::optional<int> chosen;  // SetRandomPasses, when called
    int passes;
};

class RandomPassesTest : public FreeSpaceTest,
                         public testing::WithParamInterface<RandomPassesCase> {};

TEST_P(RandomPassesTest, EveryEntryWritesThePassesItShould) {
    const RandomPassesCase& c = GetParam();
    session_.m_bSessionMethod = true;
    session_.m_nSessionMethod = 3;
    auto wipe = engine(2 * kMB + 1000);
    if (c.chosen)
        wipe->SetRandomPasses(*c.chosen);
    const QString file = root_ + "/clip.mov";
    if (c.freeSpace) {
        ASSERT_TRUE(wipe->StartWipeFreeSpace(root_));
    } else {
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        ASSERT_EQ(made.write(QByteArray(70000, 'k')), 70000);
        made.close();
        ASSERT_TRUE(wipe->StartDelete({file}, -1));
    }
    waitForEnd(*wipe);

    QStringList expected;
    for (int pass = 1; pass <= c.passes; ++pass)
        expected << QString("Pass %1/%2").arg(pass).arg(c.passes);
    QStringList shown = host_.progress->passLines.filter(QRegularExpression("^Pass "));
    shown.removeDuplicates();
    EXPECT_EQ(shown, expected);
    if (c.freeSpace) {
        EXPECT_EQ(messages_, QStringList({"Wipe is Complete"}));
    } else {
        EXPECT_EQ(host_.progress->range, static_cast<std::uint64_t>(c.passes) * 70000u);
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
        EXPECT_FALSE(QFile::exists(file));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, RandomPassesTest,
    testing::Values(RandomPassesCase{"FileWipeNoCountChosen", false, std::nullopt, 1},
                    RandomPassesCase{"FileWipeZeroChosen", false, 0, 1},
                    RandomPassesCase{"FileWipeTwelveChosen", false, 12, 9},
                    RandomPassesCase{"FreeSpaceNoCountChosen", true, std::nullopt, 1},
                    RandomPassesCase{"FreeSpaceFourChosen", true, 4, 4}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FreeSpaceTest, RequestEngineIsReleasedAfterItsWorkerEnds) {
    std::atomic<bool> released = false;
    std::unique_ptr<CWipeEngine> request =
        std::make_unique<TrackedEngine>(*profile_, session_, released);
    request->SetHost(&host_);
    listCard(*request);
    request->SetScrubbers(std::make_unique<CallsFat>(calls_, FsType::Fat16),
                          std::make_unique<CallsMft>(calls_));
    request->SetFreeSpaceQuery([](const QString&) { return std::optional<std::uint64_t>(1000); });
    ASSERT_TRUE(CWipeEngine::StartWipeFreeSpaceRequest(request, root_));
    EXPECT_EQ(request, nullptr);
    while (!released)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(host_.certificate.has_value());
    EXPECT_TRUE(entries().isEmpty());
}

}  // namespace
