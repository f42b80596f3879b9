// What a file wipe leaves alone, on real volumes. Mount points inside the selected folder (a bind
// mount of a folder of the system disk, a bind mount of a folder of the same volume, a second FAT
// volume mounted by fusefat) on an ext4 volume (loop device, kernel mount) and on a fusefat
// volume: each is named once, nothing under it changes, and only the chosen volume's own files go.
// Files with a second hard link outside the selection on ext4 and on ntfs-3g, with and without a
// DOS name (which ntfs-3g counts as a link): such a file is named once and kept, both names
// intact; files whose names are all inside the selection are wiped. Needs root and FUSE; skips
// with the reason otherwise.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "VolumeMounts.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "support/FileBytes.h"
#include "support/ScopedEnvironment.h"
#include "support/ToolRun.h"
#include "wiper/engine/CWipeEngine.h"

namespace {

using testsupport::readFile;
using testsupport::runTool;
using testsupport::writeFile;

using volumes::MountStack;
using volumes::mountVolume;
using volumes::sha256;
using volumes::Volume;

class WipeBoundaryOnVolumes : public testing::Test {
protected:
    // Wipes the selection with Zero Write, without windows; the scrubbers clear nothing (the
    // walk is what is looked at). The paths the wipe reports deleted.
    QStringList wipe(const QStringList& selection) {
        std::optional<testsupport::ScopedEnvironment> devices;
        if (QFile::exists(dir_.filePath("devices.ini")))
            devices.emplace(platform::kDeviceTableVariable,
                            QFile::encodeName(dir_.filePath("devices.ini")));
        CWipeEngine engine(profile_, session_);
        engine.SetScrubbers(std::make_unique<FatScrubber>(), std::make_unique<MftScrubber>());
        engine.SetVolumeCheck(nullptr);
        EXPECT_TRUE(engine.StartDelete(selection, 2));
        while (engine.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return engine.Paths();
    }
    QStringList messages() {
        const std::lock_guard lock(mutex_);
        return messages_;
    }

    QTemporaryDir dir_;
    QTemporaryDir config_;
    platform::IniProfile profile_{config_.filePath("profile.ini")};
    SessionMethod session_;
    std::mutex mutex_;
    QStringList messages_;
    platform::ScopedPromptHandler prompts_{[this](const platform::PromptRequest& request) {
        const std::lock_guard lock(mutex_);
        messages_ << request.text;
        return platform::PromptResult::Ok;
    }};
};

class MountPointsInside : public WipeBoundaryOnVolumes,
                          public testing::WithParamInterface<Volume> {};

TEST_P(MountPointsInside, AreLeftAloneAndNamedOnlyTheChosenVolumeChanges) {
    MountStack mounts;
    if (const QString why = mountVolume(GetParam(), dir_.path(), mounts); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    if (testsupport::missingTool({"mkfs.fat", "fusefat"}).size() > 0)
        GTEST_SKIP() << "mkfs.fat or fusefat is not installed";
    const QString vol = dir_.filePath("vol");
    const QString sel = vol + "/Selected";
    // The chosen volume's own files, one outside the selection.
    ASSERT_TRUE(QDir().mkpath(sel + "/Sub") && QDir().mkpath(vol + "/Outside"));
    ASSERT_TRUE(writeFile(sel + "/a.txt", QByteArray("WIPE-ME-").repeated(3000)));
    ASSERT_TRUE(writeFile(sel + "/Sub/b.txt", QByteArray("WIPE-ME-").repeated(2000)));
    const QByteArray kept = QByteArray("KEEP-SAME-VOLUME-").repeated(1000);
    ASSERT_TRUE(writeFile(vol + "/Outside/kept.txt", kept));
    // A folder of the system disk.
    QTemporaryDir system;
    const QByteArray precious = QByteArray("PRECIOUS-").repeated(1000);
    ASSERT_TRUE(writeFile(system.filePath("precious.txt"), precious));
    // A second FAT volume.
    const QString card = dir_.filePath("second.img");
    QString log;
    ASSERT_TRUE(
        runTool("truncate", {"-s", "8M", card}, &log) &&
        runTool("mkfs.fat", {"-F", "12", card}, &log) &&
        runTool("mcopy", {"-i", card, system.filePath("precious.txt"), "::/CARD.TXT"}, &log))
        << log.toStdString();
    const QByteArray cardBefore = sha256(card);

    const QString bind = sel + "/bind";
    const QString same = sel + "/same";
    const QString second = sel + "/Sub/card";
    ASSERT_TRUE(mounts.bind(system.path(), bind)) << mounts.error().toStdString();
    ASSERT_TRUE(mounts.bind(vol + "/Outside", same)) << mounts.error().toStdString();
    ASSERT_TRUE(mounts.fuse("fusefat", {"-f", "-o", "rw+", card}, second))
        << mounts.error().toStdString();

    // A file first: the media probe renames the first path, and fusefat loses the entries of a
    // renamed folder.
    const QString top = vol + "/Top.txt";
    ASSERT_TRUE(writeFile(top, "top"));
    const QStringList deleted = wipe({top, sel});

    QStringList named = messages();
    named.sort();
    ASSERT_EQ(named.size(), 3) << named.join(" | ").toStdString();
    QStringList points = {bind, same, second};
    points.sort();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(named[i].startsWith(points[i] + "\nIs a mount point"))
            << named[i].toStdString();
    EXPECT_EQ(deleted, QStringList({top, sel + "/a.txt", sel + "/Sub/b.txt"}));
    EXPECT_FALSE(QFile::exists(sel + "/a.txt"));
    EXPECT_FALSE(QFile::exists(sel + "/Sub/b.txt"));
    // The folders holding the mount points stay; what is mounted is untouched.
    EXPECT_EQ(readFile(bind + "/precious.txt"), precious);
    EXPECT_EQ(readFile(same + "/kept.txt"), kept);
    EXPECT_EQ(readFile(vol + "/Outside/kept.txt"), kept);
    EXPECT_EQ(readFile(system.filePath("precious.txt")), precious);
    EXPECT_TRUE(QFile::exists(second + "/CARD.TXT"));
    mounts.clear();
    EXPECT_EQ(sha256(card), cardBefore);
}

INSTANTIATE_TEST_SUITE_P(ChosenVolumes, MountPointsInside,
                         testing::Values(Volume::Ext4, Volume::FuseFat), [](const auto& p) {
                             return p.param == Volume::Ext4 ? "Ext4Loop" : "FuseFat";
                         });

struct LinkCase {
    const char* name;
    Volume volume;
    bool dosNames;  // every file of the selection gets a DOS name first
};

class HardLinks : public WipeBoundaryOnVolumes, public testing::WithParamInterface<LinkCase> {};

TEST_P(HardLinks, AFileLinkedFromOutsideIsKeptFilesLinkedInsideAreWiped) {
    const LinkCase& c = GetParam();
    MountStack mounts;
    if (const QString why = mountVolume(c.volume, dir_.path(), mounts); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString vol = dir_.filePath("vol");
    const QString sel = vol + "/Selected";
    ASSERT_TRUE(QDir().mkpath(sel + "/Sub") && QDir().mkpath(vol + "/Outside"));
    const QByteArray shared = QByteArray("SHARED-DATA-").repeated(3000);
    const QString linked = sel + "/Linked Outside File.txt";
    const QString pairOne = sel + "/Pair Number One.txt";
    const QString single = sel + "/Single Long Name.txt";
    ASSERT_TRUE(writeFile(linked, shared));
    ASSERT_TRUE(writeFile(pairOne, QByteArray("PAIR-").repeated(3000)));
    ASSERT_TRUE(writeFile(single, QByteArray("SINGLE-").repeated(3000)));
    if (c.dosNames) {
        const std::pair<QString, const char*> names[] = {
            {linked, "LINKED~1.TXT"}, {pairOne, "PAIRNU~1.TXT"}, {single, "SINGLE~1.TXT"}};
        for (const auto& [path, dos] : names)
            ASSERT_EQ(::setxattr(QFile::encodeName(path), "system.ntfs_dos_name", dos,
                                 std::strlen(dos), 0),
                      0)
                << path.toStdString();
        // ntfs-3g counts the DOS name as a second link.
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(single), &info), 0);
        ASSERT_EQ(info.st_nlink, 2u);
    }
    const QString other = vol + "/Outside/other name.txt";
    const QString pairTwo = sel + "/Sub/Pair Number Two.txt";
    ASSERT_EQ(::link(QFile::encodeName(linked), QFile::encodeName(other)), 0);
    ASSERT_EQ(::link(QFile::encodeName(pairOne), QFile::encodeName(pairTwo)), 0);

    const QStringList deleted = wipe({sel});

    const QStringList named = messages();
    ASSERT_EQ(named.size(), 1) << named.join(" | ").toStdString();
    EXPECT_TRUE(named[0].startsWith(linked + "\nHas another name outside"))
        << named[0].toStdString();
    EXPECT_EQ(readFile(linked), shared);
    EXPECT_EQ(readFile(other), shared);
    EXPECT_FALSE(deleted.contains(linked));
    EXPECT_FALSE(deleted.contains(sel));
    for (const QString& gone : {pairOne, pairTwo, single}) {
        EXPECT_FALSE(QFile::exists(gone)) << gone.toStdString();
        EXPECT_TRUE(deleted.contains(gone)) << gone.toStdString();
    }
    EXPECT_EQ(QDir(sel).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"Linked Outside File.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Volumes, HardLinks,
                         testing::Values(LinkCase{"Ext4Loop", Volume::Ext4, false},
                                         LinkCase{"Ntfs3g", Volume::Ntfs3g, false},
                                         LinkCase{"Ntfs3gWithDosNames", Volume::Ntfs3g, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
