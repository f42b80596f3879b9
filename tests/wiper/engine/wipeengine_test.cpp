// The deletion engine with a fake host on a temporary folder: confirmation, the wipe on its
// worker, Cancel at a block, a failed file, a file linked from outside, one wipe at a time, the
// method choice, the metadata branch, and the release of a request engine.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <unistd.h>

#include "EngineTestFixture.h"
#include "WipeEngineTestSupport.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/engine/methods/CRandomWrite.h"
#include "wiper/engine/volumes/FileSystemName.h"

namespace {

// Scrubbers that record the branch the worker took.
struct ScrubLog {
    // Both recording scrubbers append to this one list, so the order of calls across them is
    // visible.
    QStringList calls;
};

// Init reports the FsType given by the test and sets m_type to it, so the test picks the branch
// the engine takes. Run still delegates to the real FatScrubber.
class RecordingFat : public FatScrubber {
public:
    RecordingFat(ScrubLog& log, FsType type) : log_(log), type_(type) {}
    FsType Init(const QString&, const QString&) override {
        log_.calls << "Init";
        m_type = type_;
        return m_type;
    }
    bool Run(const QString& folder) override {
        log_.calls << "Run";
        return FatScrubber::Run(folder);
    }
    // Records the call and skips the base cleanup.
    void Cleanup() override { log_.calls << "Cleanup"; }

private:
    ScrubLog& log_;
    FsType type_;
};

class RecordingMft : public MftScrubber {
public:
    explicit RecordingMft(ScrubLog& log) : log_(log) {}
    // Logs ScrubAll or Scrub according to wipeAll and reports success without touching the disk.
    bool Scrub(const QString&, bool wipeAll) override {
        log_.calls << (wipeAll ? "ScrubAll" : "Scrub");
        return true;
    }

private:
    ScrubLog& log_;
};

// Files with known contents in a temporary folder; messages recorded.
class WipeEngineTest : public EngineTestFixture {
protected:
    // Every test starts with DCIM/100 already under root_.
    void SetUp() override {
        EngineTestFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(root_ + "/DCIM/100"));
    }

    // The path is relative to root_ and the content is size bytes of 'M'. A failure to open is
    // recorded as a non-fatal test failure, and the path is still returned.
    QString make(const QString& name, qsizetype size) {
        const QString path = root_ + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'M'));
        return path;
    }

    std::unique_ptr<CWipeEngine> engine() { return makeEngine(); }

    // Hidden entries are included, so a leftover temporary name would show up.
    QStringList listing() const {
        QStringList all;
        for (const QFileInfo& info :
             QDir(root_).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            all << info.fileName();
        return all;
    }
};

TEST_F(WipeEngineTest, ConfirmationNoChangesNothingAndListsContentsBeforeFolders) {
    const QString a = make("DCIM/100/a.jpg", 3000);
    const QString b = make("DCIM/100/b.jpg", 5000);
    const QString top = make("top.txt", 10);
    const QStringList before = listing();
    host_.answer = false;
    auto wipe = engine();

    // Method -1 leaves the choice to the session setting or the default. The answer is No, so
    // nothing may change.
    EXPECT_FALSE(wipe->StartDelete({top, root_ + "/DCIM"}, -1));

    EXPECT_EQ(host_.confirms, 1);
    // 10 + 3000 + 5000 = 8010 bytes, the sizes of the three files. The folders add nothing.
    EXPECT_EQ(host_.confirmedTotal, 8010u);
    // Contents before their folder; the order inside a folder is the system's.
    ASSERT_EQ(host_.confirmedPaths.size(), 5);
    EXPECT_EQ(host_.confirmedPaths[0], top);
    EXPECT_EQ(QSet<QString>({host_.confirmedPaths[1], host_.confirmedPaths[2]}),
              QSet<QString>({a, b}));
    // The deepest folder comes first: DCIM/100 before DCIM.
    EXPECT_EQ(host_.confirmedPaths.mid(3), QStringList({root_ + "/DCIM/100", root_ + "/DCIM"}));
    EXPECT_EQ(wipe->FileCount(), 3);
    // The probe renamed the first path back; nothing else changed.
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(QFile::exists(a) && QFile::exists(b) && QFile::exists(top));
    EXPECT_TRUE(host_.commands.empty());
    // After No, no progress window exists, no command calls were made, and the wipe slot is free
    // again.
    EXPECT_EQ(host_.progress, nullptr);
    EXPECT_FALSE(WipeSlot::Busy());
}

TEST_F(WipeEngineTest, ConfirmedWipeDeletesEverythingAndReportsInOrder) {
    const QString one = make("one.jpg", 70000);
    const QString two = make("two.jpg", 0);
    const QString inner = make("DCIM/100/three.jpg", 200000);
    auto wipe = engine();

    ASSERT_TRUE(wipe->StartDelete({one, two, root_ + "/DCIM"}, 2));
    EXPECT_EQ(host_.progressTitle, wipe->GetMethodName(2));
    waitForEnd(*wipe);

    EXPECT_FALSE(QFile::exists(one));
    EXPECT_FALSE(QFile::exists(two));
    EXPECT_FALSE(QFile::exists(inner));
    EXPECT_FALSE(QDir(root_ + "/DCIM").exists());
    EXPECT_TRUE(listing().isEmpty()) << listing().join(",").toStdString();
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join("|").toStdString();

    // One Output line per file, in the order they were wiped.
    ASSERT_EQ(host_.lines.size(), 3);
    EXPECT_TRUE(host_.lines[0].startsWith("Deleted file '" + one + "' by method '" +
                                          wipe->GetMethodName(2) + "' on "));
    EXPECT_TRUE(host_.lines[1].startsWith("Deleted file '" + two + "'"));
    EXPECT_TRUE(host_.lines[2].startsWith("Deleted file '" + inner + "'"));
    // The total is 70000 + 0 + 200000 = 270000 bytes. The bar's range is that total times the
    // passes of method 2.
    EXPECT_EQ(host_.progress->counts.last(), "File Deleted : 3/3");
    EXPECT_EQ(host_.progress->range,
              static_cast<std::uint64_t>(wipe->Methods()[2]->GetPasses()) * 270000u);

    ASSERT_TRUE(host_.summary.has_value());
    EXPECT_EQ(host_.summary->method, wipe->GetMethodName(2));
    // 270000 bytes divided by 1024 is 263.7, and any started KB counts as a whole one, giving 264.
    EXPECT_EQ(host_.summary->sizeKb, 264u) << "263.7 KB: a started KB counts whole";
    EXPECT_EQ(host_.summary->paths,
              QStringList({one, two, inner, root_ + "/DCIM/100", root_ + "/DCIM"}));
    EXPECT_FALSE(host_.progress->cancelEnabled);
    // The host saw two command calls: false when the wipe began and true when it ended.
    EXPECT_EQ(host_.commands, std::vector<bool>({false, true}));
    EXPECT_EQ(host_.refreshes, 1);
    EXPECT_FALSE(WipeSlot::Busy());
}

// Cancel holds the worker at a block; No lets it go on, Yes stops it there.
class CancelTest : public WipeEngineTest, public testing::WithParamInterface<bool> {};

TEST_P(CancelTest, CancelAtABlock) {
    const bool yes = GetParam();
    // Longer than one run of the pass writer, so that the gate is asked within the pass.
    const QString big = make("big.mov", 6 << 20);
    const QString later = make("later.jpg", 1000);
    auto wipe = engine();
    // This is atomic because the test thread stores it and the worker reads it inside
    // onFirstBlock.
    std::atomic<CancelGate*> gate = nullptr;

    // The gate exists once the worker runs; the first block waits until the test has it.
    std::mutex started;
    // started is locked before StartDelete, so the worker's first block waits until the gate has
    // been stored. Without this, the worker could call Hold on a null pointer.
    started.lock();
    host_.onFirstBlock = [&] {
        const std::lock_guard wait(started);
        gate.load()->Hold();
    };
    ASSERT_TRUE(wipe->StartDelete({big, later}, 2));
    gate = host_.link->GetWorkerGate();
    ASSERT_NE(gate.load(), nullptr);
    started.unlock();
    while (!gate.load()->HoldsWorker())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(QFile::exists(big));

    // Yes calls Stop and then CancelDelete, which ends the wipe at this block. No calls Release,
    // which lets the pass go on.
    if (yes) {
        gate.load()->Stop();
        host_.link->CancelDelete();
    } else {
        gate.load()->Release();
    }
    waitForEnd(*wipe);

    // With Yes, both files survive because later.jpg is never reached. With No, both are wiped and
    // produce two lines and a summary.
    EXPECT_EQ(QFile::exists(big), yes);
    EXPECT_EQ(QFile::exists(later), yes);
    EXPECT_EQ(host_.summary.has_value(), !yes);
    EXPECT_EQ(host_.lines.size(), yes ? 0 : 2);
    EXPECT_EQ(host_.commands, std::vector<bool>({false, true}));
    EXPECT_EQ(host_.refreshes, 1);
    EXPECT_GE(host_.progress->ended, 1);
    if (yes) {
        // Nothing under a temporary name, and no handle left open on the kept file.
        const QStringList left = listing();
        EXPECT_EQ(QSet<QString>(left.begin(), left.end()),
                  QSet<QString>({"DCIM", "big.mov", "later.jpg"}));
        // Each entry in /proc/self/fd is a link to a file this process holds open, so none may
        // point at the kept file.
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::System))
            EXPECT_NE(fd.symLinkTarget(), big);
    }
    // Yes: the file it stopped in is named, kept with its content overwritten in part.
    ASSERT_EQ(messages_.size(), yes ? 1 : 0);
    if (yes) {
        EXPECT_TRUE(messages_[0].startsWith("The wipe was cancelled while " + big));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CancelTest, testing::Values(false, true),
                         [](const auto& p) { return p.param ? "Yes" : "No"; });

TEST_F(WipeEngineTest, FileLinkedFromOutsideIsLeftOutOfTheConfirmationAndKept) {
    const QString linked = make("DCIM/100/linked.jpg", 3000);
    const QString pairOne = make("DCIM/pair.jpg", 500);
    const QString pairTwo = root_ + "/DCIM/100/pair-again.jpg";
    const QString plain = make("DCIM/plain.jpg", 70);
    const QString other = dir_.filePath("elsewhere.jpg");
    ASSERT_EQ(::link(QFile::encodeName(linked), QFile::encodeName(other)), 0);
    ASSERT_EQ(::link(QFile::encodeName(pairOne), QFile::encodeName(pairTwo)), 0);
    auto wipe = engine();
    wipe->SetScrubbers(std::make_unique<FatScrubber>(), std::make_unique<MftScrubber>());

    ASSERT_TRUE(wipe->StartDelete({root_ + "/DCIM"}, 2));
    waitForEnd(*wipe);

    // Both names of the pair are in the selection: it is wiped. The file with a name outside is
    // neither listed nor counted, then named once and kept with its folders.
    EXPECT_FALSE(host_.confirmedPaths.contains(linked));
    EXPECT_TRUE(host_.confirmedPaths.contains(pairOne) && host_.confirmedPaths.contains(pairTwo));
    // The pair counts 500 bytes for each of its two names, and plain adds 70. The 3000 bytes of
    // the linked file are left out.
    EXPECT_EQ(host_.confirmedTotal, 500u + 500u + 70u);
    // The three files counted are pairOne, pairTwo and plain.
    EXPECT_EQ(wipe->FileCount(), 3);
    ASSERT_EQ(messages_.size(), 1) << messages_.join(" | ").toStdString();
    EXPECT_TRUE(messages_[0].startsWith(linked + "\nHas another name outside"));
    EXPECT_EQ(QFile(linked).size(), 3000);
    EXPECT_EQ(QFile(other).size(), 3000);
    EXPECT_FALSE(QFile::exists(pairOne) || QFile::exists(pairTwo) || QFile::exists(plain));
    ASSERT_TRUE(host_.summary.has_value());
    EXPECT_EQ(QSet<QString>(host_.summary->paths.begin(), host_.summary->paths.end()),
              QSet<QString>({pairOne, pairTwo, plain}));
    EXPECT_EQ(host_.lines.size(), 3);
}

TEST_F(WipeEngineTest, FailedFileIsKeptAndNotCertified) {
    const QString good = make("good.jpg", 100);
    const QString bad = make("bad.jpg", 100);
    auto wipe = engine();
    // These steps replace the real overwrite. Files listed before bad are deleted and recorded,
    // and the list stops at bad with a failure.
    FileWipeSteps steps;
    steps.prepareForDelete = [](const QString&) { return true; };
    steps.wipeFileList = [&](const QStringList& files) {
        for (const QString& file : files) {
            if (file == bad)
                return false;  // the overwrite failed: the file is kept
            QFile::remove(file);
            wipe->AddDeletedPath(file);
        }
        return true;
    };
    steps.wipeFolder = [](const QString&) { return true; };
    wipe->SetFileWipeSteps(steps);

    ASSERT_TRUE(wipe->StartDelete({good, bad}, -1));
    waitForEnd(*wipe);

    EXPECT_TRUE(QFile::exists(bad));
    // One failed file means there is no summary at all, even though good was deleted.
    EXPECT_FALSE(host_.summary.has_value());
    EXPECT_GE(host_.progress->ended, 1);
    EXPECT_EQ(host_.commands, std::vector<bool>({false, true}));
}

TEST_F(WipeEngineTest, SecondWipeIsRefusedWhileOneRuns) {
    const QString first = make("first.jpg", 300000);
    const QString other = make("other.jpg", 10);
    auto running = engine();
    // reached is set before the worker blocks on hold. Waiting for it proves the first wipe is
    // underway before the second start is tried.
    std::atomic<bool> reached = false;
    std::mutex hold;
    hold.lock();
    host_.onFirstBlock = [&] {
        reached = true;
        const std::lock_guard wait(hold);
    };
    ASSERT_TRUE(running->StartDelete({first}, 2));
    while (!reached)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    FakeHost secondHost;
    // A separate engine with its own host is refused, and so is a second start on the running
    // engine. Neither reaches confirmation.
    CWipeEngine second(*profile_, session_);
    second.SetHost(&secondHost);
    EXPECT_FALSE(second.StartDelete({other}, 2));
    EXPECT_FALSE(running->StartDelete({other}, 2));
    EXPECT_EQ(secondHost.confirms, 0);
    EXPECT_TRUE(QFile::exists(other));

    hold.unlock();
    waitForEnd(*running);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_FALSE(WipeSlot::Busy());
}

TEST_F(WipeEngineTest, VanishedFirstPathIsRefusedWithItsName) {
    const QString gone = root_ + "/gone.jpg";
    auto wipe = engine();
    EXPECT_FALSE(wipe->StartDelete({gone}, -1));
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], gone + "\nCannot be deleted.\nIt may be on read-only media");
    EXPECT_EQ(host_.confirms, 0);
    // An empty selection is refused as well, and the slot stays free.
    EXPECT_FALSE(wipe->StartDelete({}, -1));
    EXPECT_FALSE(WipeSlot::Busy());
}

TEST_F(WipeEngineTest, PathGoneBeforeTheWorkerIsSkipped) {
    const QString kept = make("kept.jpg", 10);
    const QString gone = make("gone.jpg", 10);
    host_.answer = true;
    auto wipe = engine();
    FileWipeSteps steps;
    QStringList wiped;
    // This removes gone after the start. The list handed to wipeFileList must already have dropped
    // it, and no message may be shown.
    steps.prepareForDelete = [&](const QString&) {
        QFile::remove(gone);  // another program deletes it meanwhile
        return true;
    };
    steps.wipeFileList = [&](const QStringList& files) {
        wiped = files;
        return true;
    };
    steps.wipeFolder = [](const QString&) { return true; };
    wipe->SetFileWipeSteps(steps);
    ASSERT_TRUE(wipe->StartDelete({kept, gone}, -1));
    waitForEnd(*wipe);
    EXPECT_EQ(wiped, QStringList({kept}));
    EXPECT_TRUE(messages_.isEmpty());
}

// argument is what StartDelete receives. sessionSet and sessionMethod stand for the run's
// remembered choice. expected is the method index the engine must settle on.
struct ChoiceCase {
    const char* name;
    int argument;
    bool sessionSet;
    int sessionMethod;
    int expected;
};

class MethodChoiceTest : public WipeEngineTest, public testing::WithParamInterface<ChoiceCase> {};

TEST_P(MethodChoiceTest, ArgumentThenRunChoiceThenDefault) {
    const ChoiceCase& c = GetParam();
    session_.m_bSessionMethod = c.sessionSet;
    session_.m_nSessionMethod = c.sessionMethod;
    host_.answer = false;
    auto wipe = engine();
    // The random pass count only affects method 3. The host is shown 7 passes while the method
    // still reports 2 for the bar.
    wipe->SetRandomPasses(7);
    EXPECT_FALSE(wipe->StartDelete({make("x.jpg", 5)}, c.argument));
    EXPECT_EQ(wipe->Method(), c.expected);
    EXPECT_EQ(host_.confirmedMethod, wipe->GetMethodName(c.expected));
    if (c.expected == 3) {
        EXPECT_EQ(host_.randomPasses, 7);
        EXPECT_EQ(wipe->Methods()[3]->GetPasses(), 2);  // the bar still counts the nominal two
    }
}

// Argument 5 wins over session method 7. -1 uses session method 3 when it is set. An unset session
// falls back to 2. Index 14 is outside the table and also falls back to 2.
INSTANTIATE_TEST_SUITE_P(Cases, MethodChoiceTest,
                         testing::Values(ChoiceCase{"Argument", 5, true, 7, 5},
                                         ChoiceCase{"RunChoice", -1, true, 3, 3},
                                         ChoiceCase{"Default", -1, false, 7, 2},
                                         ChoiceCase{"OutOfTable", 14, false, 0, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

struct BranchCase {
    const char* name;
    FsType type;
    QStringList calls;
    bool checked;
};

class MetadataBranchTest : public WipeEngineTest, public testing::WithParamInterface<BranchCase> {};

TEST_P(MetadataBranchTest, NtfsScrubsRecordsAndChecksOthersClearEntries) {
    const BranchCase& c = GetParam();
    const QString file = make("f.jpg", 100);
    ScrubLog log;
    QStringList checked;
    auto wipe = engine();
    wipe->SetScrubbers(std::make_unique<RecordingFat>(log, c.type),
                       std::make_unique<RecordingMft>(log));
    wipe->SetVolumeCheck([&](const QString& folder) { checked << folder; });
    ASSERT_TRUE(wipe->StartDelete({file}, 0));
    waitForEnd(*wipe);
    EXPECT_EQ(log.calls, c.calls);
    EXPECT_EQ(checked.size(), c.checked ? 1 : 0);
    EXPECT_TRUE(host_.summary.has_value());
}

// NTFS calls Init and Cleanup on the FAT scrubber, then runs one Scrub (not ScrubAll) and one
// volume check. FAT16 and an unknown type run Init, Run and Cleanup with no check.
INSTANTIATE_TEST_SUITE_P(
    Types, MetadataBranchTest,
    testing::Values(BranchCase{"Ntfs", FsType::Ntfs, {"Init", "Cleanup", "Scrub"}, true},
                    BranchCase{"Fat16", FsType::Fat16, {"Init", "Run", "Cleanup"}, false},
                    BranchCase{"Other", FsType::Unknown, {"Init", "Run", "Cleanup"}, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(WipeEngineTest, RequestEngineIsReleasedAfterItsWorkerEnds) {
    const QString file = make("r.jpg", 100);
    std::atomic<bool> released = false;
    // TrackedEngine is given the released flag, and the test polls that flag after handing the
    // engine over.
    std::unique_ptr<CWipeEngine> request =
        std::make_unique<TrackedEngine>(*profile_, session_, released);
    request->SetHost(&host_);

    // Refused: the caller keeps it.
    host_.answer = false;
    // On a refusal, the caller still owns the engine.
    EXPECT_FALSE(CWipeEngine::StartDeleteRequest(request, {file}, 2));
    ASSERT_NE(request, nullptr);

    host_.answer = true;
    EXPECT_TRUE(CWipeEngine::StartDeleteRequest(request, {file}, 2));
    // Once accepted, the engine has been taken from the caller and request is left null.
    EXPECT_EQ(request, nullptr);
    while (!released)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(host_.summary.has_value());
}

// Each case gives a kernel type and a probed type. vfat and msdos give FAT, and ntfs3 gives NTFS.
// fuseblk and plain fuse follow the probe. fuse.fusefat and fuse.ntfs-3g are named even without a
// probe. Any other type, including fuseblk with no probe, comes back unchanged.
TEST(FileSystemName, NamesOfKernelAndProbedTypes) {
    const struct {
        const char* kernel;
        const char* probed;
        const char* name;
    } cases[] = {{"vfat", "", "FAT"},
                 {"msdos", "", "FAT"},
                 {"ntfs3", "", "NTFS"},
                 {"fuseblk", "ntfs", "NTFS"},
                 {"fuse", "vfat", "FAT"},
                 {"fuse.fusefat", "vfat", "FAT"},
                 {"fuse.fusefat", "", "FAT"},
                 {"fuse.ntfs-3g", "", "NTFS"},
                 {"ext4", "", "ext4"},
                 {"fuseblk", "", "fuseblk"},
                 {"fuse.sshfs", "", "fuse.sshfs"}};
    for (const auto& c : cases)
        EXPECT_EQ(FileSystemNameOf(c.kernel, c.probed), c.name) << c.kernel << " " << c.probed;
    QTemporaryDir dir;
    // A real temporary folder must yield some file system name and some mount point.
    EXPECT_FALSE(GetFileSystemName(dir.path()).isEmpty());
    EXPECT_FALSE(MountPointOf(dir.path()).isEmpty());
}

}  // namespace
