// Recovery into the work folder: copies equal the device bytes, a cancelled or failed copy is
// not taken for a complete one, a copy a full folder cuts short keeps its start, failures are
// reported once, renames never replace a file nor follow a link, names never leave the
// folder.

#include "ScanFixture.h"
#include "recovery/engine/RecoveredCopy.h"
#include "recovery/engine/RecoveredCopyFailures.h"
#include "recovery/engine/rawfs.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A progress form that presses Cancel the first time the bar is drawn after being armed.
class CancellingView : public TStatusView {
public:
    // Holds the dialog by reference, so the view must not outlive it; the test also has to install
    // the view with setView for the dialog's updates to reach it.
    explicit CancellingView(TStatusDialog& dialog) : dialog_(dialog) {}
    void setTitle(const QString&) override {}
    void setLine(int, const QString&) override {}
    void setTimeLeftText(const QString&) override {}
    void setProgressVisible(bool) override {}
    // Ignores the position it is given and reads the dialog's own ProgressPos. Requiring
    // ProgressPos > 0 skips the draw at zero, so at least one chunk is written before the cancel;
    // the tests expect 131072 bytes on disk. Disarming before CancelBtnClick sends one cancel per
    // arming.
    void setProgressPosition(int) override {
        if (armed && dialog_.ProgressPos > 0) {
            armed = false;
            dialog_.CancelBtnClick();
        }
    }
    void setAnimationVisible(bool) override {}
    void setAnimationFrame(int) override {}
    int animationFrameCount() const override { return 1; }
    // Only show and hide are forwarded to the dialog's form handlers; every other drawing call is
    // dropped.
    void showWindow() override { dialog_.FormShow(); }
    void hideWindow() override { dialog_.FormHide(); }
    void setMainWindowEnabled(bool) override {}
    void processMessages() override {}
    // Stays false while the window opens, so a draw during Show cannot cancel; the test sets it
    // once the dialog is up.
    bool armed = false;

private:
    TStatusDialog& dialog_;
};

// Before each test, an empty work folder is created under the fixture's path to serve as the
// recovery destination. A failed mkpath ends the test in SetUp.
class Recovery : public ScanFixture {
protected:
    void SetUp() override {
        ScanFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(path("work")));
    }
    // Random bytes with JPEG headers at the given sectors.
    QString randomImage(std::uint64_t sectors, const std::vector<std::uint64_t>& headers) {
        std::vector<std::uint8_t> bytes(sectors * kSector);
        // The fixed seed makes the image identical on every run, so the found sizes and the
        // expected log lines stay stable.
        std::mt19937 random(7);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        // This runs before the headers are copied in, so it clears only the random starts and
        // never a requested header.
        for (std::uint64_t s = 0; s < sectors; ++s)  // no accidental header
            bytes[s * kSector] = 0;
        for (std::uint64_t s : headers)
            std::copy(kJpegHeader.begin(), kJpegHeader.end(), bytes.begin() + s * kSector);
        // Keeps the whole image so tests can compare each recovered copy with its slice of the
        // device bytes.
        image_ = QByteArray(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<qsizetype>(bytes.size()));
        // The image is a single region written at offset 0 and covering the whole byte vector.
        return writeImage("random.img", bytes.size(), {{0, bytes}});
    }
    QString work() const { return path("work") + "/"; }
    QByteArray image_;
};

// Headers at sectors 0, 300 and 556 of 700 give files of 300, 256 and 144 sectors, each ending
// where the next header or the image starts or ends. The expected sizes 153600, 131072 and 73728
// are these counts times the sector size.
TEST_F(Recovery, CopiesEqualTheDeviceBytesAndTheLogTellsEachStep) {
    // 300 sectors (more than one 128 KiB chunk), exactly 256 (one full chunk), and the rest.
    auto device = openImage(randomImage(700, {0, 300, 556}));
    device->mountFileSystem();
    device->fullScan(kPhotos);
    ASSERT_EQ(host_.count(), 3u);

    LogCapture log;
    device->recoverFiles(host_.files(), work(), kPhotos);
    for (const TCustomFile* f : host_.files()) {
        const auto* raw = dynamic_cast<const TRawFile*>(f);
        ASSERT_NE(raw, nullptr);
        const QByteArray copy = readAll(work() + f->name);
        EXPECT_EQ(copy.size(), f->size) << f->name.toStdString();
        // Each copy must equal the device bytes from its start sector for its found size, not
        // merely have the right length.
        EXPECT_TRUE(copy == image_.mid(static_cast<qsizetype>(raw->startSector * kSector),
                                       static_cast<qsizetype>(f->size)))
            << f->name.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(work() + f->name).constData(), &info), 0);
        // Copies are created readable and writable by their owner only.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    const QStringList lines = log.take();
    const QStringList expected = {"TDevice.recoverFiles",
                                  "destpath " + work(),
                                  "Saveto 0  Raw00001.JPG size=153600",
                                  "finishfile 0",
                                  "Saveto 1  Raw00002.JPG size=131072",
                                  "finishfile 1",
                                  "Saveto 2  Raw00003.JPG size=73728",
                                  "finishfile 2",
                                  "TDevice.recoverFiles => StatusDialog.Hide",
                                  "TDevice.recoverFiles done"};
    // Only the engine's own lines are compared, so unrelated log output cannot break the test.
    // renameFile is filtered in but missing from the expected list, so any rename during this
    // recovery makes the test fail.
    QStringList own;
    for (const QString& l : lines)
        for (const char* prefix : {"TDevice.", "destpath", "Saveto", "finishfile", "renameFile"})
            if (l.startsWith(QLatin1String(prefix)))
                own << l;
    EXPECT_EQ(own, expected);
    EXPECT_FALSE(device->cacheAllowed) << "the copy turns the cache off again";
}

// Builds a 600-sector file by hand and cancels its copy on the first progress draw after the first
// chunk. Then it checks that the copy reports failure but leaves its cut start on disk.
TEST_F(Recovery, CancelledCopyIsNotAComplete) {
    auto device = openImage(randomImage(1000, {0}));
    device->mountFileSystem();
    TRawFile file;
    file.name = "Raw00001.JPG";
    file.drive = device->rawDrive.get();
    file.startSector = 0;
    file.size = 600 * kSector;

    TStatusDialog progress;
    CancellingView view(progress);
    progress.setView(&view);
    progress.ProgressMax = file.size;
    progress.Show();
    // Armed only after Show, so only a draw made during the copy can cancel.
    view.armed = true;
    EXPECT_FALSE(file.saveTo(work(), &progress));
    // saveTo returns false, yet the cut file stays in the folder. Its size alone must not be taken
    // to mean it is complete.
    EXPECT_EQ(QFileInfo(work() + file.name).size(), 131072) << "cut after the first chunk";

    progress.Show();  // clears Cancelled
    // Saving again under the same name gives exactly the file's size, so the second save does not
    // append to the cut copy.
    EXPECT_TRUE(file.saveTo(work(), &progress));
    EXPECT_EQ(QFileInfo(work() + file.name).size(), file.size);
    EXPECT_TRUE(prompts_.empty()) << "a cancel is no error";
}

// Three 500-sector files. The host's pump arms the cancel once the window is up, so the first copy
// is cut after its first chunk and the later ones are never started. All three must carry a
// copyFailure, and a single "Reading cancelled." prompt is shown.
TEST_F(Recovery, CancelDuringRecoveryStopsAfterTheCurrentFile) {
    auto device = openImage(randomImage(1500, {0, 500, 1000}));
    device->mountFileSystem();
    device->fullScan(kPhotos);
    ASSERT_EQ(host_.count(), 3u);
    CancellingView view(*StatusDialog);
    StatusDialog->setView(&view);
    host_.onPump = [&view] { view.armed = true; };  // armed once the window is up
    device->recoverFiles(host_.files(), work(), kPhotos);
    // The view is a local, so it is detached before it goes out of scope and the shared dialog
    // keeps no pointer to it.
    StatusDialog->setView(nullptr);

    EXPECT_EQ(QFileInfo(work() + "Raw00001.JPG").size(), 131072);
    EXPECT_FALSE(QFileInfo::exists(work() + "Raw00002.JPG"));
    // The cut copy and the files never reached are not taken for recovered ones.
    for (const TCustomFile* f : host_.files())
        EXPECT_FALSE(f->copyFailure.isEmpty()) << f->name.toStdString();
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_TRUE(prompts_[0].text.startsWith("Reading cancelled."));
}

// Each case starts from a copy named Raw00001.JPG. It checks the result and final name returned by
// renameRecoveredCopy, and whether what sits at Raw00001.TIF is left untouched. A missing dot is
// added ("NEF" gives .NEF), path parts are stripped ("../../x" gives .x), and the same extension
// or "./" is refused with the name kept.
TEST_F(Recovery, RenameNeverReplacesAnythingNorFollowsALinkAndKeepsTheNameWhenItFails) {
    // What has the new name Raw00001.TIF before the rename.
    enum class Taken { Nothing, File, LinkToNowhere, LinkToFile };
    struct Case {
        const char* extension;
        Taken taken;
        bool renamed;
        const char* name;
    };
    const Case cases[] = {
        {".TIF", Taken::Nothing, true, "Raw00001.TIF"},
        {"NEF", Taken::Nothing, true, "Raw00001.NEF"},
        {".TIF", Taken::File, false, "Raw00001.JPG"},
        {".TIF", Taken::LinkToNowhere, false, "Raw00001.JPG"},
        {".TIF", Taken::LinkToFile, false, "Raw00001.JPG"},
        {"../../x", Taken::Nothing, true, "Raw00001.x"},
        {".JPG", Taken::Nothing, false, "Raw00001.JPG"},
        {"./", Taken::Nothing, false, "Raw00001.JPG"},
    };
    // Lies outside the work folder. It is the target the links point to and the place a followed
    // link would write.
    const QString outside = path("outside.TIF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        // Every case starts from a fresh work folder and no outside file.
        QDir(work()).removeRecursively();
        QFile::remove(outside);
        ASSERT_TRUE(QDir().mkpath(work()));
        TRawFile file;
        file.name = "Raw00001.JPG";
        QFile copy(work() + file.name);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("copy");
        copy.close();
        const QString taken = work() + "Raw00001.TIF";
        if (c.taken == Taken::File || c.taken == Taken::LinkToFile) {
            // For File the blocker is a plain file at the new name; for LinkToFile its contents go
            // outside, and the link created below points there.
            QFile other(c.taken == Taken::File ? taken : outside);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("other");
        }
        if (c.taken == Taken::LinkToNowhere || c.taken == Taken::LinkToFile) {
            // Creates a symlink at the new name pointing to outside, which either does not exist
            // or holds "other".
            ASSERT_TRUE(QFile::link(outside, taken));
        }

        EXPECT_EQ(renameRecoveredCopy(file, work(), c.extension, 0), c.renamed);
        EXPECT_EQ(file.name, c.name);
        EXPECT_EQ(readAll(work() + file.name), "copy");
        switch (c.taken) {
            case Taken::Nothing:
                break;
            case Taken::File:
                EXPECT_EQ(readAll(taken), "other");
                break;
            case Taken::LinkToNowhere:
                EXPECT_FALSE(QFileInfo::exists(outside)) << "created through the link";
                EXPECT_TRUE(QFileInfo(taken).isSymLink());
                break;
            case Taken::LinkToFile:
                EXPECT_EQ(readAll(outside), "other");
                EXPECT_TRUE(QFileInfo(taken).isSymLink());
                break;
        }
        // System is included so a dangling link is counted too. One entry means only the copy is
        // there; two mean the copy and the untouched blocker, with no extra file left behind.
        EXPECT_EQ(QDir(work()).entryList(QDir::Files | QDir::System).size(),
                  c.taken == Taken::Nothing ? 1 : 2);
    }
}

// A work folder on a file system that fills up during the recovery: the copy it cuts short
// keeps its start byte for byte and is a found file of that size, the copies after it that get
// nothing are remembered as failed and leave no file, and whole copies stay whole. The first
// report is shown when it happens and the rest summed up once.
TEST_F(Recovery, AFullWorkFolderKeepsTheStartOfTheCutCopyAndReportsEachCopyOnce) {
    // Mounting the small tmpfs that fills up needs root; without it, or if the mount fails, the
    // test is skipped rather than failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    const QString mounted = path("full");
    ASSERT_TRUE(QDir().mkpath(mounted));
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mounted}) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs";
    // Unmounts in its destructor, so the tmpfs is released even when an ASSERT leaves the test
    // early.
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute("umount", {at}); }
    } unmount{mounted};

    // Five files of 40 sectors (20 KiB): three fit, the fourth fills the folder and is cut
    // short, the fifth finds no room.
    constexpr std::int64_t kFileBytes = 40 * kSector;
    // Headers every 40 sectors in a 200-sector image give five found files of 40 sectors each,
    // which is kFileBytes.
    auto device = openImage(randomImage(200, {0, 40, 80, 120, 160}));
    device->mountFileSystem();
    device->fullScan(kPhotos);
    ASSERT_EQ(host_.count(), 5u);
    const QString folder = mounted + "/";
    device->recoverFiles(host_.files(), folder, kPhotos);

    QStringList whole;
    QStringList cut;
    QStringList failed;
    std::int64_t kept = 0;
    for (const TCustomFile* f : host_.files()) {
        const auto* raw = dynamic_cast<const TRawFile*>(f);
        ASSERT_NE(raw, nullptr);
        // A failed copy must name the full-disk error and leave no file behind.
        if (!f->copyFailure.isEmpty()) {
            failed << f->name;
            EXPECT_TRUE(f->copyFailure.contains("No space left on device"))
                << f->copyFailure.toStdString();
            EXPECT_FALSE(QFileInfo::exists(folder + f->name)) << f->name.toStdString();
            continue;
        }
        // A kept copy after a failed one would mean failures are not confined to the end of the
        // list in host_.files() order.
        EXPECT_TRUE(failed.isEmpty()) << f->name.toStdString() << " kept after a failed copy";
        (f->size == kFileBytes ? whole : cut) << f->name;
        if (f->size != kFileBytes)
            kept = f->size;
        EXPECT_GT(f->size, 0) << f->name.toStdString();
        EXPECT_LE(f->size, kFileBytes) << f->name.toStdString();
        // The cut copy is checked too, so its kept start must match the device byte for byte.
        EXPECT_TRUE(readAll(folder + f->name) ==
                    image_.mid(static_cast<qsizetype>(raw->startSector * kSector),
                               static_cast<qsizetype>(f->size)))
            << f->name.toStdString();
    }
    ASSERT_EQ(whole.size(), 3) << "the folder did not fill up as planned";
    ASSERT_EQ(cut.size(), 1);
    ASSERT_EQ(failed.size(), 1);
    // Two prompts: the cut copy is reported as it happens, and the one file that found no room is
    // summed up once afterwards.
    ASSERT_EQ(prompts_.size(), 2u);
    EXPECT_TRUE(prompts_[0].text.startsWith("Could not write to destination file: " + folder +
                                            cut.first() + "\nNo space left on device\n"))
        << prompts_[0].text.toStdString();
    EXPECT_TRUE(prompts_[0].text.endsWith(
        QStringLiteral("The copy is cut short: only its first %1 bytes were written. They are "
                       "kept and can be saved.")
            .arg(kept)))
        << prompts_[0].text.toStdString();
    EXPECT_EQ(prompts_[1].text.toStdString(),
              "1 more files could not be copied into the work folder. They are not recovered "
              "and cannot be saved:\nCould not write to the work folder: No space left on "
              "device (1 files)");
}

// Copies cut short after the first report are summed up in a message of their own, apart
// from those that failed.
TEST_F(Recovery, LaterCutCopiesAreSummedUpApartFromFailedOnes) {
    // Five reports are made while failures is in scope. Only the first is shown as it stands. The
    // later failure ("fourth") is summed up in the "not recovered" message, and the three cuts are
    // summed up in their own message, grouped by reason.
    TRawFile file;
    file.name = "f.JPG";
    TRecoveredCopyFailures failures;
    reportCopyFailure(file, "first", "No space left on device");
    reportCopyCut(file, "second", "File too large");
    reportCopyCut(file, "third", "File too large");
    reportCopyFailure(file, "fourth", "No space left on device");
    reportCopyCut(file, "fifth", "No space left on device");
    // Reporting alone leaves the file's copyFailure untouched.
    EXPECT_TRUE(file.copyFailure.isEmpty());
    // finish adds the two summaries, and the prompts are read only after it.
    failures.finish();
    EXPECT_EQ(failures.count(), 5);
    QStringList texts;
    for (const auto& p : prompts_)
        texts << p.text;
    EXPECT_EQ(texts,
              (QStringList{"first",
                           "1 more files could not be copied into the work folder. They are not "
                           "recovered and cannot be saved:\nNo space left on device (1 files)",
                           "3 more files could not be copied whole into the work folder. Each "
                           "keeps its start, cut short, and can be saved:\nFile too large (2 "
                           "files)\nNo space left on device (1 files)"}));
}

// A name containing ".." must be refused before anything is written. No file appears beside the
// work folder, and one write error is shown.
TEST_F(Recovery, NameThatWouldLeaveTheFolderIsRefused) {
    auto device = openImage(randomImage(10, {0}));
    TRawFile file;
    file.name = "../escape.JPG";
    file.drive = device->rawDrive.get();
    file.size = kSector;
    // No progress dialog is passed; saveTo must also work with a null one.
    EXPECT_FALSE(file.saveTo(work(), nullptr));
    EXPECT_FALSE(QFileInfo::exists(path("escape.JPG")));
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_TRUE(prompts_[0].text.startsWith("Could not write to destination file:"));
}

// Sectors and offsets past 4 GiB (a sparse image of 5 GiB).
TEST_F(Recovery, FilesBeyondFourGiB) {
    // The start sector times the sector size passes 2^32, so 32-bit sector or offset arithmetic
    // would read the wrong place.
    constexpr std::uint64_t kStart = 9'000'000;  // 4.6 GB into the image
    std::vector<std::uint8_t> marker(1000);
    for (std::size_t i = 0; i < marker.size(); ++i)
        marker[i] = static_cast<std::uint8_t>(i * 13 + 1);
    auto device = openImage(writeImage("big.img", 5ull << 30, {{kStart * kSector, marker}}));
    // 5ull << 30 is 5 GiB, so the sector count must also come out right for a device larger than 4
    // GiB.
    EXPECT_EQ(device->totalSec, (5ull << 30) / kSector);
    TRawFile file;
    file.name = "Raw00001.JPG";
    file.drive = device->rawDrive.get();
    file.startSector = kStart;
    file.size = static_cast<std::int64_t>(marker.size());
    ASSERT_TRUE(file.saveTo(work(), nullptr));
    const QByteArray copy = readAll(work() + file.name);
    EXPECT_TRUE(copy == QByteArray(reinterpret_cast<const char*>(marker.data()), 1000));
}

}  // namespace
