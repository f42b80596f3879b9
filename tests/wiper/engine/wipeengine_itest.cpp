// The deletion engine on real volumes: FAT mounted by the kernel and by fusefat, NTFS mounted by
// ntfs-3g. The file system is recognised, the files and folders are gone after the wipe, the
// NTFS wipe ends with the MFT scrub and the volume check; a read-only medium is refused before
// anything is asked. Needs root and FUSE; skips with the reason otherwise.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <thread>

#include <unistd.h>

#include "NtfsCheckSupport.h"
#include "WipeEngineTestSupport.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "support/BuildFixture.h"
#include "support/ScopedEnvironment.h"
#include "support/ToolRun.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/volumes/FileSystemName.h"

namespace {

testsupport::BuiltFixture fatImage() {
    return testsupport::toolFixture("wipeengine-fat16",
                                    {{"truncate", "-s", "32M", "{dir}/fat.img"},
                                     {"mkfs.fat", "-F", "16", "{dir}/fat.img"},
                                     {"mmd", "-i", "{dir}/fat.img", "::/KEEP"}});
}

enum class Mounter { KernelFat, FuseFat, Ntfs3g };

struct VolumeCase {
    const char* name;
    Mounter mounter;
    const char* fileSystem;
};

// A copy of the fixture image mounted in a temporary folder for the life of the object.
class MountedVolume {
public:
    // The checks run in order: root, then the fixture, then the mount. Each failure sets skip_ and
    // returns early, so the destructor finds nothing to unmount.
    MountedVolume(Mounter mounter, bool readOnly) {
        if (::geteuid() != 0) {
            skip_ = "needs root";
            return;
        }
        const testsupport::BuiltFixture fixture =
            mounter == Mounter::Ntfs3g ? ntfscheck::ntfsImage() : fatImage();
        if (fixture.missing || !fixture.error.isEmpty()) {
            skip_ = fixture.error;
            return;
        }
        image_ = dir_.filePath("volume.img");
        mountPoint_ = dir_.filePath("mnt");
        QDir().mkpath(mountPoint_);
        // The wipe writes to this copy, so the built fixture stays unchanged for the other cases.
        QFile::copy(fixture.file(mounter == Mounter::Ntfs3g ? "ntfs.img" : "fat.img"), image_);
        QFile(image_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QString log;
        bool mounted = false;
        switch (mounter) {
            case Mounter::KernelFat:
                mounted = testsupport::runTool(
                    "mount", {"-o", readOnly ? "loop,ro" : "loop", image_, mountPoint_}, &log);
                break;
            case Mounter::FuseFat:
                // When fusefat is not found, mounted stays false and the skip reason carries an
                // empty log.
                mounted =
                    !testsupport::findTool("fusefat").isEmpty() &&
                    testsupport::runTool(
                        "fusefat", {"-o", readOnly ? "ro" : "rw+", image_, mountPoint_}, &log);
                break;
            case Mounter::Ntfs3g:
                mounted = testsupport::runTool("ntfs-3g", {image_, mountPoint_}, &log);
                break;
        }
        if (!mounted)
            skip_ = "cannot mount: " + log;
        // The image is a removable drive of this test's device table: the engine checks a FAT
        // volume's consistency on the medium of such a drive before it writes there.
        QFile table(dir_.filePath("devices.ini"));
        if (mounted && table.open(QIODevice::WriteOnly))
            table.write("[E]\npath=" + QFile::encodeName(image_) + "\nmedia=removable\n");
        table.close();
        // This holds the device-table variable for the object's whole life, so an engine created
        // inside the test reads this table.
        devices_.emplace(platform::kDeviceTableVariable, QFile::encodeName(table.fileName()));
    }
    // Only a volume that mounted is unmounted. dir_ is destroyed after this body runs, so the
    // mount is gone before its folder is removed.
    ~MountedVolume() {
        if (skip_.isEmpty()) {
            QString log;
            testsupport::runTool("umount", {mountPoint_}, &log);
        }
    }

    bool ready() const { return skip_.isEmpty(); }
    std::string skipReason() const { return skip_.toStdString(); }
    const QString& mountPoint() const { return mountPoint_; }

private:
    QTemporaryDir dir_;
    QString image_;
    QString mountPoint_;
    QString skip_;
    std::optional<testsupport::ScopedEnvironment> devices_;
};

// Counts scrubs and reports success without touching the image, so the test can see whether the
// NTFS branch ran.
class RecordingMft : public MftScrubber {
public:
    bool Scrub(const QString&, bool) override {
        ++scrubs;
        return true;
    }
    int scrubs = 0;
};

// Polls every millisecond and has no timeout, so a worker that never ends hangs the test.
void waitForEnd(const CWipeEngine& engine) {
    while (engine.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A size of 0 still creates the empty file and counts as success.
bool write(const QString& path, qsizetype size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'M')) == size;
}

class WipeOnVolume : public testing::TestWithParam<VolumeCase> {
protected:
    QTemporaryDir config_;
    platform::IniProfile profile_{config_.filePath("profile.ini")};
    SessionMethod session_;
    FakeHost host_;
    QStringList messages_;
    // Every prompt is answered OK and its text kept, so a run that shows no messages can be
    // asserted.
    platform::ScopedPromptHandler prompts_{[this](const platform::PromptRequest& request) {
        messages_ << request.text;
        return platform::PromptResult::Ok;
    }};
};

TEST_P(WipeOnVolume, FilesAndFoldersAreGoneAndTheBranchFitsTheFileSystem) {
    const VolumeCase& c = GetParam();
    MountedVolume volume(c.mounter, false);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    const QString root = volume.mountPoint();
    ASSERT_TRUE(QDir().mkpath(root + "/DCIM/100"));
    ASSERT_TRUE(write(root + "/top.jpg", 200000));
    ASSERT_TRUE(write(root + "/DCIM/100/a.jpg", 70000));
    // A zero-byte file is still listed and deleted.
    ASSERT_TRUE(write(root + "/DCIM/b.jpg", 0));
    // Asking about a subfolder must still name the volume's type, FAT for both FAT mounters.
    EXPECT_EQ(GetFileSystemName(root + "/DCIM"), c.fileSystem);

    CWipeEngine engine(profile_, session_);
    engine.SetHost(&host_);
    auto mft = std::make_unique<RecordingMft>();
    RecordingMft* scrubber = mft.get();
    engine.SetScrubbers(std::make_unique<FatScrubber>(), std::move(mft));
    QStringList checked;
    engine.SetVolumeCheck([&](const QString& folder) { checked << folder; });
    ASSERT_TRUE(engine.StartDelete({root + "/top.jpg", root + "/DCIM"}, 2));
    waitForEnd(engine);

    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
    // Besides the two chosen paths, no entry named Quzzzzzz.elm may remain either. The match
    // ignores case.
    EXPECT_TRUE(QDir(root)
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .filter(QRegularExpression("^(top.jpg|DCIM|Quzzzzzz.elm)$",
                                               QRegularExpression::CaseInsensitiveOption))
                    .isEmpty());
    // There is one Output line per file. The summary's five paths are the three files plus
    // DCIM/100 and DCIM. Its target is the mount point with a trailing slash.
    EXPECT_EQ(host_.lines.size(), 3);
    ASSERT_TRUE(host_.summary.has_value());
    EXPECT_EQ(host_.summary->target, root + "/");
    EXPECT_EQ(host_.summary->paths.size(), 5);
    const bool ntfs = QString(c.fileSystem) == "NTFS";
    // Only the NTFS case reaches the MFT scrub and the volume check, each exactly once, with the
    // mount point as the checked folder.
    EXPECT_EQ(scrubber->scrubs, ntfs ? 1 : 0);
    EXPECT_EQ(checked, ntfs ? QStringList({root}) : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Volumes, WipeOnVolume,
                         testing::Values(VolumeCase{"KernelFat16", Mounter::KernelFat, "FAT"},
                                         VolumeCase{"FuseFat16", Mounter::FuseFat, "FAT"},
                                         VolumeCase{"Ntfs3g", Mounter::Ntfs3g, "NTFS"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WipeOnReadOnlyVolume, IsRefusedWithTheFirstPathBeforeAnythingIsAsked) {
    MountedVolume volume(Mounter::FuseFat, true);
    if (!volume.ready())
        GTEST_SKIP() << volume.skipReason();
    const QString first = volume.mountPoint() + "/KEEP";
    ASSERT_TRUE(QDir(first).exists());
    QTemporaryDir config;
    platform::IniProfile profile(config.filePath("profile.ini"));
    SessionMethod session;
    FakeHost host;
    QStringList messages;
    const platform::ScopedPromptHandler prompts([&](const platform::PromptRequest& request) {
        messages << request.text;
        return platform::PromptResult::Ok;
    });
    CWipeEngine engine(profile, session);
    engine.SetHost(&host);
    // On the read-only fusefat mount, the start fails before any confirmation. One message names
    // KEEP, and host.confirms stays 0.
    EXPECT_FALSE(engine.StartDelete({first}, 2));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], first + "\nCannot be deleted.\nIt may be on read-only media");
    EXPECT_EQ(host.confirms, 0);
    EXPECT_TRUE(QDir(first).exists());
}

}  // namespace
