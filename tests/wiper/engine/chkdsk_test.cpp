// The volume check after an NTFS file wipe: ntfsfix -d started without a shell on the unmounted
// volume of a drive letter, its outcome kept in a flag and never shown; a missing program or an
// unknown volume gives its message and no check.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <sstream>
#include <vector>

#include "NtfsCheckSupport.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "platform/devices/VolumeLabel.h"
#include "wiper/engine/ntfs/ChkdskRunner.h"

namespace {

// A stand-in check program in a folder of its own: it writes its arguments, one a line, to
// "args" beside it and exits with the code in "rc".
class ChkdskTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QFile script(dir_.filePath("ntfsfix"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // printf puts each argument on its own line, so an argument with spaces or shell
        // characters lands in "args" as one line, exactly as passed. The script reads "rc" again
        // on every run, so changing it between runs changes the next outcome.
        script.write(
            "#!/bin/sh\n"
            "d=$(dirname \"$0\")\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args\"\n"
            "exit $(cat \"$d/rc\")\n");
        script.close();
        // The owner execute bit is what lets the file be started as a program. No one else gets
        // any access to it.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setExitCode(0);
    }

    // Truncate matters when a shorter code follows a longer one: writing 1 after 10 must leave
    // "1", not "10".
    void setExitCode(int code) {
        QFile rc(dir_.filePath("rc"));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rc.write(QByteArray::number(code));
    }

    // The arguments of the last run; nothing when the program did not run.
    std::optional<QStringList> arguments() const {
        QFile args(dir_.filePath("args"));
        if (!args.open(QIODevice::ReadOnly))
            return std::nullopt;
        QStringList lines = QString::fromUtf8(args.readAll()).split('\n');
        // Each argument ends with a newline, so the split leaves an empty last element. For
        // example, "-d\n/dev/loop9\n" gives {"-d", "/dev/loop9", ""}, and removing the last
        // element leaves the two arguments.
        lines.removeLast();
        return lines;
    }

    ChkdskRunner runner(std::optional<ChkdskVolume> volume, int error = 0) {
        return ChkdskRunner(
            [this, volume, error](char letter, int& code) {
                queried_.push_back(letter);
                if (!volume)
                    code = error;
                return volume;
            },
            {dir_.path()});
    }

    QTemporaryDir dir_;
    std::vector<char> queried_;
    std::vector<platform::PromptRequest> shown_;
    // Every prompt is recorded and answered with Ok, so a test can assert that nothing was shown.
    // shown_ is declared before this handler, so it exists for as long as the handler can write to
    // it.
    const platform::ScopedPromptHandler record_{[this](const platform::PromptRequest& r) {
        shown_.push_back(r);
        return platform::PromptResult::Ok;
    }};
};

TEST_F(ChkdskTest, RunsNtfsfixOnTheDeviceWithAnArgumentListAndKeepsSuccessQuietly) {
    // Shell syntax in a device name stays one argument.
    const std::string device = dir_.filePath("card $(touch hacked); x.img").toStdString();
    // An unmounted NTFS volume is the one case in which the check runs.
    ChkdskRunner check = runner(ChkdskVolume{device, "ntfs", false});

    check.RunChkdsk("E");

    // The drive string "E" reaches the lookup as the single letter 'E', asked for once.
    EXPECT_EQ(queried_, std::vector<char>{'E'});
    // "-d" and the device reach the program as two separate arguments.
    EXPECT_EQ(arguments(), (QStringList{"-d", QString::fromStdString(device)}));
    // No "hacked" file means the device name was never read by a shell.
    EXPECT_FALSE(QFile::exists(dir_.filePath("hacked")));
    EXPECT_TRUE(check.succeeded());
    EXPECT_TRUE(shown_.empty());
}

TEST_F(ChkdskTest, FailedCheckIsNotReportedAndLeavesAnEarlierSuccessStanding) {
    ChkdskRunner check = runner(ChkdskVolume{"/dev/loop9", "ntfs", false});
    // With exit code 1 the program does run ("args" exists), but the runner does not count the run
    // as a success.
    setExitCode(1);
    check.RunChkdsk("E");
    EXPECT_TRUE(arguments().has_value());
    EXPECT_FALSE(check.succeeded());

    setExitCode(0);
    check.RunChkdsk("E");
    EXPECT_TRUE(check.succeeded());
    setExitCode(1);
    check.RunChkdsk("E");
    // Once one run has succeeded, a later failing run leaves succeeded() true.
    EXPECT_TRUE(check.succeeded());
    EXPECT_TRUE(shown_.empty());
}

TEST_F(ChkdskTest, MountedOrNonNtfsVolumeIsNotChecked) {
    // Three volumes that must not be checked: a mounted NTFS volume, a FAT volume, and one with no
    // recognised file system.
    const ChkdskVolume volumes[] = {
        {"/dev/loop9", "ntfs", true},
        {"/dev/loop9", "vfat", false},
        {"/dev/loop9", "", false},
    };
    for (const ChkdskVolume& volume : volumes) {
        // The trace labels each failure with the volume, for example "ntfs mounted", "vfat", or an
        // empty label for the last case.
        SCOPED_TRACE(volume.fileSystem + (volume.mounted ? " mounted" : ""));
        ChkdskRunner check = runner(volume);
        check.RunChkdsk("E");
        EXPECT_FALSE(arguments().has_value());
        EXPECT_FALSE(check.succeeded());
    }
    EXPECT_TRUE(shown_.empty());
}

TEST_F(ChkdskTest, MissingProgramOrVolumeGivesItsMessageAndNoCheck) {
    // This is a fresh, empty folder rather than dir_, so the runner finds no program at all.
    QTemporaryDir empty;
    ChkdskRunner noProgram(
        [this](char letter, int&) {
            queried_.push_back(letter);
            return std::optional<ChkdskVolume>(ChkdskVolume{"/dev/loop9", "ntfs", false});
        },
        {empty.path()});
    EXPECT_FALSE(noProgram.LoadChkdskEntry());
    noProgram.RunChkdsk("E");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, "Could not located FMIFS entry points.\n\n");
    EXPECT_EQ(shown_[0].buttons, platform::PromptButtons::Ok);
    // The runner asks for the program before the volume: with no program, the lookup is never
    // called.
    EXPECT_TRUE(queried_.empty());

    // Only this second case's prompt should be counted.
    shown_.clear();
    ChkdskRunner noVolume = runner(std::nullopt, ENODEV);
    noVolume.RunChkdsk("Q");
    ASSERT_EQ(shown_.size(), 1u);
    // The message is the fixed text followed by the system's text for ENODEV.
    EXPECT_EQ(shown_[0].text, "Could not query volume\nNo such device");
    EXPECT_FALSE(arguments().has_value());
    EXPECT_FALSE(noVolume.succeeded());
}

TEST(ChkdskVolumeOf, LettersOfTheDriveMapWithTheirFileSystem) {
    const testsupport::BuiltFixture image = ntfscheck::ntfsImage();
    if (image.missing)
        GTEST_SKIP() << image.error.toStdString();
    ASSERT_TRUE(image.error.isEmpty()) << image.error.toStdString();
    QTemporaryDir dir;
    const QString blank = dir.filePath("blank.img");
    QFile blankFile(blank);
    // The blank image is 1 MiB of zeros, so no file system is recognised on it.
    ASSERT_TRUE(blankFile.open(QIODevice::WriteOnly) && blankFile.resize(1024 * 1024));
    blankFile.close();
    QFile table(dir.filePath("drives.ini"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(("[N]\npath=" + image.file("ntfs.img") + "\n[F]\npath=" + blank + "\n").toUtf8());
    table.close();
    std::ostringstream err;
    const platform::DriveMap map = platform::loadDeviceTable(table.fileName().toStdString(), err);

    int error = 0;
    // A lowercase letter still finds the [N] section.
    const auto ntfs = ChkdskVolumeOf(map, 'n', error);
    ASSERT_TRUE(ntfs.has_value());
    EXPECT_EQ(ntfs->device, image.file("ntfs.img").toStdString());
    EXPECT_EQ(ntfs->fileSystem, "ntfs");
    EXPECT_FALSE(ntfs->mounted);
    const auto none = ChkdskVolumeOf(map, 'F', error);
    ASSERT_TRUE(none.has_value());
    // A device without a recognised file system still gives a volume, with an empty fileSystem, so
    // the letter is known but the check skips it.
    EXPECT_EQ(none->fileSystem, "");
    EXPECT_FALSE(ChkdskVolumeOf(map, 'Z', error).has_value());
    // A letter missing from the map gives no volume and sets the error to ENODEV.
    EXPECT_EQ(error, ENODEV);
}

// The real ntfsfix on a real NTFS volume image whose $MFT mirror was damaged: the check mends it.
TEST(ChkdskRealVolume, NtfsfixRepairsTheVolumeOfTheLetter) {
    const testsupport::BuiltFixture image = ntfscheck::ntfsImage();
    if (image.missing)
        GTEST_SKIP() << image.error.toStdString();
    ASSERT_TRUE(image.error.isEmpty()) << image.error.toStdString();
    if (testsupport::findTool("ntfsfix").isEmpty())
        GTEST_SKIP() << "ntfsfix is not installed";
    QTemporaryDir dir;
    const QString volume = dir.filePath("card.img");
    ASSERT_TRUE(QFile::copy(image.file("ntfs.img"), volume));
    ASSERT_TRUE(ntfscheck::damageMirror(volume));
    // The test confirms the damage is there, so that the later match can only come from the check.
    ASSERT_FALSE(ntfscheck::mirrorMatches(volume));
    QFile table(dir.filePath("drives.ini"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write(("[N]\npath=" + volume + "\nmedia=removable\n").toUtf8());
    table.close();
    std::ostringstream err;
    const platform::DriveMap map = platform::loadDeviceTable(table.fileName().toStdString(), err);
    std::vector<platform::PromptRequest> shown;
    const platform::ScopedPromptHandler record([&](const platform::PromptRequest& r) {
        shown.push_back(r);
        return platform::PromptResult::Ok;
    });
    ChkdskRunner check(
        [&map](char letter, int& error) { return ChkdskVolumeOf(map, letter, error); },
        {QFileInfo(testsupport::findTool("ntfsfix")).path()});

    check.RunChkdsk("N");

    EXPECT_TRUE(check.succeeded());
    EXPECT_TRUE(ntfscheck::mirrorMatches(volume));
    EXPECT_EQ(platform::probeFileSystemType(volume.toStdString()), "ntfs");
    EXPECT_TRUE(shown.empty());
}

}  // namespace
