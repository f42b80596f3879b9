// The free-space wipe on FAT12, FAT16 and FAT32 card images mounted through fusefat and
// registered as removable volumes, with files made and deleted by mtools (so the deleted entries
// are as other systems leave them): afterwards no byte of a deleted file is anywhere in the
// image, the live files are byte-identical, fsck.fat finds nothing to mend and no "WipeSpace"
// is left; with the FAT directory-entry scrubber in force, no deleted name (long or 8.3) is
// left either. A card whose boot sector the program's own FAT reader refuses, and a root that is
// not the mount point of a removable volume, are refused before anything is written. Needs root
// and FUSE; skips with the reason otherwise.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/statvfs.h>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <typeinfo>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include "FuseMount.h"
#include "WipeEngineTestSupport.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "platform/devices/MountInfo.h"
#include "platform/devices/ProcessTable.h"
#include "support/BuildFixture.h"
#include "support/FileBytes.h"
#include "support/LoopDevice.h"
#include "support/ScopedEnvironment.h"
#include "support/ShellHolding.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/DefaultScrubbers.h"
#include "wiper/engine/viewer/ViewerSectorReader.h"
#include "wiper/engine/volumes/VolumeCapacity.h"
#include "wiper/engine/volumes/VolumeSourceFlush.h"

namespace {

using testsupport::runTool;

using testsupport::readFile;
using testsupport::writeFile;

// The bytes of the volume in an image: its first size bytes. fusefat writes past the end of the
// image file once a volume is full (its own fault: nothing of the volume is there, and a device
// would refuse such a write), so the file may have grown.
QByteArray readVolume(const QString& image, qint64 size) {
    QFile f(image);
    return f.open(QIODevice::ReadOnly) ? f.read(size) : QByteArray();
}

// What the cards hold before the wipe: live files, and deleted ones whose every byte carries
// "TMBXGONE" and whose names (long and 8.3) are listed below.
struct CardFile {
    const char* name;  // on the card, mtools form
    const char* content;
    bool deleted;
};

const CardFile kFiles[] = {
    {"::/Keep Photo.jpg", "TMBXKEEP-photo-", false},
    {"::/DCIM/LIVE0001.JPG", "TMBXKEEP-live-", false},
    {"::/Deleted Holiday Picture.jpg", "TMBXGONE-holiday-", true},
    {"::/DCIM/GONE0002.JPG", "TMBXGONE-short-", true},
    {"::/Old Album/Old Album Cover.jpg", "TMBXGONE-album-", true},
};

// The deleted names as the directories kept them: pieces of the long names in UTF-16 as one
// long-name entry holds them (five characters, then six), and the short names in their 11 bytes
// with the first one (0xE5 after deletion) left out.
QList<QByteArray> deletedNames() {
    QList<QByteArray> names;
    for (const char* piece : {"Delet", "ed Hol", "Old A", "lbum C"})
        names << QByteArray(reinterpret_cast<const char*>(QString(piece).utf16()),
                            QString(piece).size() * 2);
    names << QByteArray("ONE0002JPG") << QByteArray("ELETE~1JPG") << QByteArray("LDALB~1   ");
    return names;
}

struct CardCase {
    const char* name;
    const char* image;
};

// The three cards, made once per build.
testsupport::BuiltFixture cards() {
    if (const QString tool = testsupport::missingTool(
            {"mkfs.fat", "mcopy", "mmd", "mdel", "mdeltree", "fsck.fat", "fusefat"});
        !tool.isEmpty())
        return {{}, tool + " is not installed", true};
    return testsupport::buildFixture(
        "freespace-cards", "mkfs.fat 12/16/32 + mtools live and deleted files v1",
        [](const QString& dir) -> QString {
            QString log;
            int size = 40000;
            for (const CardFile& file : kFiles) {
                const QString local = dir + "/" + QString(file.name).section('/', -1);
                if (!writeFile(local, QByteArray(file.content).repeated(size / 15)))
                    return "cannot write " + local;
                size += 23456;
            }
            const struct {
                const char* image;
                const char* bytes;
                QStringList mkfs;
            } volumes[] = {{"fat12.img", "4M", {"-F", "12"}},
                           {"fat16.img", "16M", {"-F", "16"}},
                           {"fat32.img", "40M", {"-F", "32", "-s", "1"}}};
            for (const auto& v : volumes) {
                const QString img = dir + "/" + v.image;
                bool ok = runTool("truncate", {"-s", v.bytes, img}, &log) &&
                          runTool("mkfs.fat", v.mkfs + QStringList{img}, &log) &&
                          runTool("mmd", {"-i", img, "::/DCIM", "::/Old Album"}, &log);
                for (const CardFile& file : kFiles)
                    ok = ok && runTool("mcopy",
                                       {"-i", img, dir + "/" + QString(file.name).section('/', -1),
                                        file.name},
                                       &log);
                ok = ok &&
                     runTool("mdel",
                             {"-i", img, "::/Deleted Holiday Picture.jpg", "::/DCIM/GONE0002.JPG"},
                             &log) &&
                     runTool("mdeltree", {"-i", img, "::/Old Album"}, &log);
                if (!ok)
                    return log;
            }
            return {};
        });
}

// A copy of a card image mounted by fusefat and registered as a removable volume; prepare, when
// given, changes the copy before it is mounted (false: it could not).
class MountedCard {
public:
    explicit MountedCard(const char* image,
                         const std::function<bool(const QString&)>& prepare = {}) {
        if (::geteuid() != 0) {
            skip_ = "needs root";
            return;
        }
        fixture_ = cards();
        if (!fixture_.error.isEmpty()) {
            skip_ = fixture_.error;
            return;
        }
        image_ = dir_.filePath(image);
        if (!QFile::copy(fixture_.file(image), image_)) {
            skip_ = "cannot copy the image";
            return;
        }
        QFile(image_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        if (prepare && !prepare(image_)) {
            skip_ = "cannot prepare the image";
            return;
        }
        writeFile(dir_.filePath("devices.ini"),
                  "[E]\npath=" + QFile::encodeName(image_) + "\nmedia=removable\n");
        mount_ = std::make_unique<FuseMount>("fusefat", QStringList{"-f", "-o", "rw+", image_},
                                             dir_.filePath("mnt"));
        if (!mount_->error().isEmpty())
            skip_ = mount_->error();
    }

    const QString& skip() const { return skip_; }
    QString folder(const QString& name) const { return dir_.filePath(name); }
    QString mountPoint() const { return dir_.filePath("mnt"); }
    QString table() const { return dir_.filePath("devices.ini"); }
    const QString& image() const { return image_; }
    const testsupport::BuiltFixture& fixture() const { return fixture_; }
    bool unmount() { return !mount_ || mount_->unmount(); }
    FuseMount& mount() { return *mount_; }

private:
    QTemporaryDir dir_;
    testsupport::BuiltFixture fixture_;
    QString image_;
    std::unique_ptr<FuseMount> mount_;
    QString skip_;
};

// One free-space wipe run to its end, with the program's own windows left out.
struct FreeSpaceRun {
    bool started = false;
    std::uint64_t freeBytes = 0;
    QStringList messages;  // every message box, answered OK
};

// Runs the engine without windows until the wipe that start begins has ended; the removable
// drives are those of the device table (an INI file), the method is the session's choice (-1: the
// default), and host, when given, is told the steps.
FreeSpaceRun runWipe(const QString& table, int method, FakeHost* host,
                     const std::function<bool(CWipeEngine&)>& start) {
    const testsupport::ScopedEnvironment devices(platform::kDeviceTableVariable,
                                                 QFile::encodeName(table));
    QTemporaryDir config;
    platform::IniProfile profile(config.filePath("profile.ini"));
    SessionMethod session;
    if (method >= 0) {
        session.m_bSessionMethod = true;
        session.m_nSessionMethod = method;
    }
    std::mutex mutex;
    FreeSpaceRun run;
    const platform::ScopedPromptHandler prompts([&](const platform::PromptRequest& request) {
        const std::lock_guard lock(mutex);
        run.messages << request.text;
        return platform::PromptResult::Ok;
    });
    CWipeEngine engine(profile, session);
    if (host != nullptr)
        engine.SetHost(host);
    run.started = start(engine);
    while (engine.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    run.freeBytes = engine.FreeBytes();
    const std::lock_guard lock(mutex);
    return run;
}

// Wipes the free space of root (see runWipe).
FreeSpaceRun runFreeSpaceWipe(const QString& table, const QString& root, int method = -1,
                              FakeHost* host = nullptr) {
    return runWipe(table, method, host,
                   [&](CWipeEngine& engine) { return engine.StartWipeFreeSpace(root); });
}

class FreeSpaceOnCard : public testing::TestWithParam<CardCase> {
public:
    // Wipes the free space of the mounted card with Zero Write through the program's own
    // scrubbers; the messages shown.
    static QStringList wipe(MountedCard& card, bool hasFreeSpace = true) {
        const FreeSpaceRun run = runFreeSpaceWipe(card.table(), card.mountPoint(), 2);
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.freeBytes > 0, hasFreeSpace);
        EXPECT_TRUE(card.unmount());
        return run.messages;
    }
};

TEST_P(FreeSpaceOnCard, NoDeletedContentLiveFilesIntactVolumeClean) {
    MountedCard card(GetParam().image);
    if (!card.skip().isEmpty())
        GTEST_SKIP() << card.skip().toStdString();
    const QByteArray before = readFile(card.image());
    ASSERT_TRUE(before.contains("TMBXGONE"));  // mtools left the deleted contents

    EXPECT_EQ(wipe(card), QStringList({"Wipe is Complete"}));

    const QByteArray after = readVolume(card.image(), before.size());
    EXPECT_FALSE(after.contains("TMBXGONE"));
    QTemporaryDir out;
    for (const CardFile& file : kFiles) {
        if (file.deleted)
            continue;
        const QString copy = out.filePath(QString(file.name).section('/', -1));
        QString log;
        ASSERT_TRUE(runTool("mcopy", {"-n", "-i", card.image(), file.name, copy}, &log))
            << log.toStdString();
        EXPECT_EQ(readFile(copy),
                  readFile(card.fixture().file(QString(file.name).section('/', -1))))
            << file.name;
    }
    QString log;
    EXPECT_TRUE(runTool("fsck.fat", {"-n", card.image()}, &log)) << log.toStdString();
    EXPECT_FALSE(runTool("mdir", {"-i", card.image(), "::/WipeSpace"}));
}

TEST_P(FreeSpaceOnCard, NoDeletedNameIsLeft) {
    if (typeid(*MakeFatScrubber()) == typeid(FatScrubber))
        GTEST_SKIP() << "needs the FAT directory-entry scrubber (the program's scrubber is the "
                        "base that clears no entries)";
    MountedCard card(GetParam().image);
    if (!card.skip().isEmpty())
        GTEST_SKIP() << card.skip().toStdString();
    const QByteArray before = readFile(card.image());
    for (const QByteArray& name : deletedNames())
        ASSERT_TRUE(before.contains(name)) << name.toStdString();

    EXPECT_EQ(wipe(card), QStringList({"Wipe is Complete"}));

    const QByteArray after = readVolume(card.image(), before.size());
    for (const QByteArray& name : deletedNames())
        EXPECT_FALSE(after.contains(name)) << name.toStdString();
    // Nor the names of the fill's own files and folder.
    for (const QString piece : {"Vorqu", "WipeS"})
        EXPECT_FALSE(after.contains(
            QByteArray(reinterpret_cast<const char*>(piece.utf16()), piece.size() * 2)))
            << piece.toStdString();
    QString log;
    EXPECT_TRUE(runTool("fsck.fat", {"-n", card.image()}, &log)) << log.toStdString();
}

// fusefat passes no flush on to its medium: for a file on such a card the medium itself is
// flushed too; a folder of any other file system needs nothing more.
TEST(VolumeSourceFlush, IsTheFuseCardsMediumAndNothingElsewhere) {
    MountedCard card("fat16.img");
    if (!card.skip().isEmpty())
        GTEST_SKIP() << card.skip().toStdString();
    const testsupport::ScopedEnvironment table(platform::kDeviceTableVariable,
                                               QFile::encodeName(card.table()));
    const std::function<bool()> flush = VolumeSourceFlushFor(card.mountPoint() + "/DCIM");
    ASSERT_TRUE(flush);
    EXPECT_TRUE(flush());
    EXPECT_FALSE(VolumeSourceFlushFor(card.folder("elsewhere")));
    EXPECT_TRUE(card.unmount());
}

// fusefat refuses the fill folder on a full card and still leaves its entry: the wipe removes
// what it asked for and says why it did not wipe, so the next run is not refused.
TEST(FreeSpaceOnFullCard, LeavesNoFillFolderBehind) {
    MountedCard card("fat12.img");
    if (!card.skip().isEmpty())
        GTEST_SKIP() << card.skip().toStdString();
    {
        QFile filler(card.mountPoint() + "/Filler.bin");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(65536, 'F');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QStringList messages = FreeSpaceOnCard::wipe(card, false);
    ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages[0].contains("was not wiped completely")) << messages[0].toStdString();
    EXPECT_TRUE(
        messages[0].contains("Cannot create the folder " + card.mountPoint() + "/WipeSpace"))
        << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains("could not be removed")) << messages[0].toStdString();
    EXPECT_FALSE(runTool("mdir", {"-i", card.image(), "::/WipeSpace"}));
    QString log;
    EXPECT_TRUE(runTool("mdir", {"-i", card.image(), "::/"}, &log)) << log.toStdString();
}

// The FUSE daemon of the card ends while the first fill file is written: one message names the
// cause, not one box for every fill file that cannot be deleted, and no certificate follows.
TEST(FreeSpaceVolumeGone, ADaemonThatEndsDuringTheFillIsToldOnce) {
    MountedCard card("fat16.img");
    if (!card.skip().isEmpty())
        GTEST_SKIP() << card.skip().toStdString();
    FakeHost host;
    const auto daemon = static_cast<pid_t>(card.mount().daemonPid());
    host.onFirstBlock = [daemon] { ::kill(daemon, SIGKILL); };
    const FreeSpaceRun run = runFreeSpaceWipe(card.table(), card.mountPoint(), -1, &host);
    ASSERT_TRUE(run.started);
    const QStringList& messages = run.messages;
    card.unmount();
    // A mount whose daemon ended is let go of in any case.
    if (card.mount().mounted())
        runTool("umount", {"-l", card.mountPoint()});

    ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages[0].startsWith("The volume " + card.mountPoint() +
                                       " went away during the wipe (Transport endpoint is not "
                                       "connected)."))
        << messages[0].toStdString();
    EXPECT_FALSE(host.certificate.has_value());
}

// The size of the card as the summary and the drive selection show it: the file system's own,
// or the medium's where fusefat tells none (FAT32 reports 0 blocks); the sector viewer counts
// the medium's sectors, boot sector and FATs included.
TEST_P(FreeSpaceOnCard, SizeIsTheVolumesEvenWhenTheMountTellsNone) {
    MountedCard card(GetParam().image);
    if (!card.skip().isEmpty())
        GTEST_SKIP() << card.skip().toStdString();
    const testsupport::ScopedEnvironment table(platform::kDeviceTableVariable,
                                               card.table().toLocal8Bit());
    const auto medium = static_cast<std::uint64_t>(QFileInfo(card.image()).size());
    const std::optional<std::uint64_t> total = VolumeTotalBytes(card.mountPoint());
    ASSERT_TRUE(total.has_value());
    EXPECT_GT(*total, medium / 2);
    EXPECT_LE(*total, medium);
    const std::optional<std::uint64_t> sectors = VolumeSectorCount(card.mountPoint());
    ASSERT_TRUE(sectors.has_value());
    EXPECT_EQ(*sectors, medium / 512) << "the viewer reaches the whole medium";
    EXPECT_EQ(VolumeMediumBytes(card.mountPoint()), medium);
}

INSTANTIATE_TEST_SUITE_P(Cards, FreeSpaceOnCard,
                         testing::Values(CardCase{"Fat12", "fat12.img"},
                                         CardCase{"Fat16", "fat16.img"},
                                         CardCase{"Fat32", "fat32.img"}),
                         [](const auto& p) { return std::string(p.param.name); });

// NTFS served by an ntfs-3g that stays in the foreground (as a desktop or a terminal may start
// it): the clean-up's lock unmounts it and must mount it again in the background, promptly, or
// say the wipe is not complete. The deleted file's bytes are gone either way.
class FreeSpaceOnForegroundNtfs : public testing::TestWithParam<const char*> {};

TEST_P(FreeSpaceOnForegroundNtfs, IsMountedAgainAndComplete) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    if (const QString tool = testsupport::missingTool({"mkntfs", "ntfs-3g"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    const testsupport::BuiltFixture fixture = testsupport::toolFixture(
        "freespace-ntfs", {{"truncate", "-s", "16M", "{dir}/ntfs.img"},
                           {"mkntfs", "-F", "-Q", "-q", "-s", "512", "{dir}/ntfs.img"}});
    ASSERT_TRUE(fixture.error.isEmpty()) << fixture.error.toStdString();
    QTemporaryDir dir;
    const QString image = dir.filePath("ntfs.img");
    const QString root = dir.filePath("mnt");
    ASSERT_TRUE(QFile::copy(fixture.file("ntfs.img"), image));
    QFile(image).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // The image is a removable drive of this test's device table.
    ASSERT_TRUE(writeFile(dir.filePath("devices.ini"),
                          "[E]\npath=" + QFile::encodeName(image) + "\nmedia=removable\n"));
    const auto mountedHere = [&] {
        const std::string folder = QFile::encodeName(root).toStdString();
        for (const platform::MountEntry& entry : platform::readMountInfo())
            if (entry.mountPoint == folder)
                return true;
        return false;
    };
    FuseMount foreground("ntfs-3g", {"-o", GetParam(), image}, root);
    ASSERT_TRUE(foreground.error().isEmpty()) << foreground.error().toStdString();
    ASSERT_TRUE(writeFile(root + "/Deleted.jpg", QByteArray("TMBXGONE-ntfs-").repeated(20000)));
    ASSERT_TRUE(QFile::remove(root + "/Deleted.jpg"));

    const auto start = std::chrono::steady_clock::now();
    const FreeSpaceRun run = runFreeSpaceWipe(dir.filePath("devices.ini"), root, 2);
    // Only a guard against a hang: a mount helper given up (after two minutes) leaves the volume
    // unmounted, which the messages and the mount below show.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(10));
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.messages, QStringList({"Wipe is Complete"}));
    EXPECT_TRUE(mountedHere());
    struct statvfs info {};
    EXPECT_EQ(::statvfs(QFile::encodeName(root).constData(), &info), 0);
    EXPECT_TRUE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    // The daemon mounted again runs in the background: unmount it and wait until it lets go.
    if (mountedHere()) {
        QString log;
        EXPECT_TRUE(runTool("umount", {root}, &log)) << log.toStdString();
        EXPECT_TRUE(testsupport::awaitNoHolder(image.toStdString()));
    }
    foreground.unmount();
    EXPECT_FALSE(readFile(image).contains("TMBXGONE"));
}

INSTANTIATE_TEST_SUITE_P(Options, FreeSpaceOnForegroundNtfs, testing::Values("no_detach", "debug"),
                         [](const auto& p) { return std::string(p.param); });

QByteArray sha256(const QString& path) {
    return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}

// Boot sectors the program's FAT reader refuses, which fusefat still mounts (and would let a
// fill write over live files).
struct BootSectorCase {
    const char* name;
    const char* image;
    std::function<void(QByteArray& boot)> patch;
    const char* reason;
};

void putLe(QByteArray& bytes, int offset, int width, std::uint32_t value) {
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t getLe(const QByteArray& bytes, int offset, int width) {
    std::uint32_t value = 0;
    for (int i = width; i-- > 0;)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    return value;
}

// Eight sectors more than the image holds, in the 32-bit field (the FATs still have room for the
// clusters they add).
void growTotal(QByteArray& boot) {
    const std::uint32_t total = getLe(boot, 19, 2) != 0 ? getLe(boot, 19, 2) : getLe(boot, 32, 4);
    putLe(boot, 19, 2, 0);
    putLe(boot, 32, 4, total + 8);
}

const BootSectorCase kBootSectors[] = {
    {"Fat32SizeZero", "fat32.img", [](QByteArray& b) { putLe(b, 36, 4, 0); },
     "the boot sector holds no FAT geometry"},
    {"NoReservedSectors", "fat16.img", [](QByteArray& b) { putLe(b, 14, 2, 0); },
     "the boot sector holds no FAT geometry"},
    {"NoFats", "fat16.img", [](QByteArray& b) { putLe(b, 16, 1, 0); },
     "the boot sector holds no FAT geometry"},
    {"ThreeSectorsPerCluster", "fat16.img", [](QByteArray& b) { putLe(b, 13, 1, 3); },
     "the boot sector holds no FAT geometry"},
    {"FatTooSmall", "fat16.img", [](QByteArray& b) { putLe(b, 22, 2, 1); },
     "the FAT is too small for the volume's"},
    {"LargerThanTheMedium", "fat16.img", growTotal, "the volume is larger than its medium"},
    {"Fat32LargerThanTheMedium", "fat32.img", growTotal, "the volume is larger than its medium"},
};

class FreeSpaceOnDamagedCard : public testing::TestWithParam<BootSectorCase> {};

TEST_P(FreeSpaceOnDamagedCard, IsRefusedWithTheReasonAndTheImageIsUntouched) {
    const BootSectorCase& c = GetParam();
    MountedCard card(c.image, [&](const QString& image) {
        QFile file(image);
        if (!file.open(QIODevice::ReadWrite))
            return false;
        QByteArray boot = file.read(512);
        c.patch(boot);
        return boot.size() == 512 && file.seek(0) && file.write(boot) == 512;
    });
    if (!card.skip().isEmpty())
        GTEST_SKIP() << card.skip().toStdString();
    // fusefat marks the volume clean when it is unmounted: the image is compared while mounted.
    const QByteArray before = sha256(card.image());

    const FreeSpaceRun run = runFreeSpaceWipe(card.table(), card.mountPoint());
    const QStringList& messages = run.messages;

    EXPECT_FALSE(run.started);
    ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    EXPECT_TRUE(messages[0].startsWith("The FAT file system of " + card.mountPoint() +
                                       " cannot be read safely: " + c.reason))
        << messages[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(card.mountPoint() + "/WipeSpace"));
    EXPECT_EQ(sha256(card.image()), before);
    EXPECT_TRUE(card.unmount());
}

INSTANTIATE_TEST_SUITE_P(Cases, FreeSpaceOnDamagedCard, testing::ValuesIn(kBootSectors),
                         [](const auto& p) { return std::string(p.param.name); });

// FATs that do not describe the card behind a boot sector that reads as sound: the driver would
// allocate live files' clusters to new data. A free-space wipe and a file wipe alike are refused
// with the reason before anything is written; a sound card is wiped with the live files intact.
struct FatLayout {
    int bytesPerSector = 0;
    int reserved = 0;
    int fats = 0;
    int fatSectors = 0;
    bool fat32 = false;
    int fatStart(int copy) const { return (reserved + copy * fatSectors) * bytesPerSector; }
};

FatLayout layoutOf(const QByteArray& image) {
    FatLayout layout;
    layout.bytesPerSector = static_cast<int>(getLe(image, 11, 2));
    layout.reserved = static_cast<int>(getLe(image, 14, 2));
    layout.fats = static_cast<int>(getLe(image, 16, 1));
    const int fat16 = static_cast<int>(getLe(image, 22, 2));
    layout.fat32 = fat16 == 0;
    layout.fatSectors = layout.fat32 ? static_cast<int>(getLe(image, 36, 4)) : fat16;
    return layout;
}

int entryWidth(const FatLayout& layout) {
    return layout.fat32 ? 4 : 2;
}

std::uint32_t fatEntry(const QByteArray& image, std::uint32_t cluster) {
    const FatLayout l = layoutOf(image);
    return getLe(image, l.fatStart(0) + static_cast<int>(cluster) * entryWidth(l), entryWidth(l)) &
           0x0FFFFFFF;
}

// Sets the entry in the copies from first on.
void setFatEntry(QByteArray& image, std::uint32_t cluster, std::uint32_t value, int first = 0) {
    const FatLayout l = layoutOf(image);
    for (int copy = first; copy < l.fats; ++copy)
        putLe(image, l.fatStart(copy) + static_cast<int>(cluster) * entryWidth(l), entryWidth(l),
              value);
}

// The first cluster of the live file with the 11-byte short name.
std::uint32_t firstClusterOf(const QByteArray& image, const char* shortName) {
    const auto at = static_cast<int>(image.indexOf(shortName));
    if (at < 0)
        return 0;
    return getLe(image, at + 26, 2) | (getLe(image, at + 20, 2) << 16);
}

constexpr const char* kKeepShort = "KEEPPH~1JPG";
constexpr const char* kLiveShort = "LIVE0001JPG";

void zeroFirstFat(QByteArray& image) {
    const FatLayout l = layoutOf(image);
    image.replace(l.fatStart(0), l.fatSectors * l.bytesPerSector,
                  QByteArray(l.fatSectors * l.bytesPerSector, '\0'));
}

struct DamagedFatCase {
    const char* name;
    const char* image;
    std::function<void(QByteArray& image)> damage;
    const char* reason;  // empty: the card is sound and is wiped
};

const DamagedFatCase kDamagedFats[] = {
    {"Sound", "fat16.img", [](QByteArray&) {}, ""},
    {"Fat1ZeroedFat2Intact", "fat16.img", zeroFirstFat,
     "the first FAT does not begin with the media byte"},
    {"Fat32Fat1Zeroed", "fat32.img", zeroFirstFat,
     "the first FAT does not begin with the media byte"},
    {"ThreeFats", "fat16.img", [](QByteArray& image) { putLe(image, 16, 1, 3); },
     "the boot sector names 3 FATs, not 1 or 2"},
    {"EightMoreReservedSectors", "fat16.img",
     [](QByteArray& image) { putLe(image, 14, 2, getLe(image, 14, 2) + 8); }, "FAT"},
    {"FatsDiffer", "fat16.img",
     [](QByteArray& image) { setFatEntry(image, firstClusterOf(image, kKeepShort), 0, 1); },
     "the two FATs differ"},
    {"LiveFilesFirstClusterFree", "fat16.img",
     [](QByteArray& image) { setFatEntry(image, firstClusterOf(image, kKeepShort), 0); },
     "the file /Keep Photo.jpg: the cluster chain from cluster"},
    {"CrossLinkedChains", "fat16.img",
     [](QByteArray& image) {
         // The last cluster of one live file goes on into the other's chain.
         std::uint32_t last = firstClusterOf(image, kKeepShort);
         while (last >= 2 && fatEntry(image, last) < 0xFFF0)
             last = fatEntry(image, last);
         setFatEntry(image, last, firstClusterOf(image, kLiveShort));
     },
     "belongs to another file or folder too"},
    {"Fat32FsInfoFreeAboveClusterCount", "fat32.img",
     [](QByteArray& image) {
         const int info = static_cast<int>(getLe(image, 48, 2)) * layoutOf(image).bytesPerSector;
         putLe(image, info + 488, 4, 0x0FFFFFF0);
     },
     "the FSInfo sector counts 268435440 free clusters"},
};

enum class WipeKind { FreeSpace, File };

void PrintTo(WipeKind k, std::ostream* os) {
    *os << (k == WipeKind::FreeSpace ? "FreeSpace" : "File");
}

class DamagedFat : public testing::TestWithParam<std::tuple<DamagedFatCase, WipeKind>> {};

// Wipes one live file of the card with Zero Write through the engine, without windows; the
// messages shown.
FreeSpaceRun runFileWipe(const QString& table, const QString& path) {
    return runWipe(table, -1, nullptr,
                   [&](CWipeEngine& engine) { return engine.StartDelete({path}, 2); });
}

TEST_P(DamagedFat, IsRefusedWithTheReasonOrWipedWithTheLiveFilesIntact) {
    const auto& [c, kind] = GetParam();
    MountedCard card(c.image, [&](const QString& path) {
        QByteArray image = readFile(path);
        if (image.isEmpty() || firstClusterOf(image, kKeepShort) < 2 ||
            firstClusterOf(image, kLiveShort) < 2)
            return false;
        c.damage(image);
        return writeFile(path, image);
    });
    if (!card.skip().isEmpty())
        GTEST_SKIP() << card.skip().toStdString();
    // The live file, or where the damage hides it from the driver, whatever the driver shows.
    QString chosen = card.mountPoint() + "/DCIM/LIVE0001.JPG";
    if (!QFileInfo::exists(chosen)) {
        const QStringList shown =
            QDir(card.mountPoint()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        chosen = shown.isEmpty() ? card.mountPoint() : card.mountPoint() + "/" + shown.first();
    }
    // fusefat marks the volume clean when it is unmounted: the image is compared while mounted.
    const QByteArray before = sha256(card.image());

    const FreeSpaceRun run = kind == WipeKind::FreeSpace
                                 ? runFreeSpaceWipe(card.table(), card.mountPoint(), 2)
                                 : runFileWipe(card.table(), chosen);

    if (QByteArray(c.reason).isEmpty()) {
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.messages,
                  kind == WipeKind::FreeSpace ? QStringList({"Wipe is Complete"}) : QStringList());
        ASSERT_TRUE(card.unmount());
        QTemporaryDir out;
        QString log;
        ASSERT_TRUE(runTool(
            "mcopy", {"-n", "-i", card.image(), "::/Keep Photo.jpg", out.filePath("keep")}, &log))
            << log.toStdString();
        EXPECT_EQ(readFile(out.filePath("keep")), readFile(card.fixture().file("Keep Photo.jpg")));
        EXPECT_EQ(runTool("mcopy",
                          {"-n", "-i", card.image(), "::/DCIM/LIVE0001.JPG", out.filePath("live")}),
                  kind == WipeKind::FreeSpace);
        EXPECT_TRUE(runTool("fsck.fat", {"-n", card.image()}, &log)) << log.toStdString();
        return;
    }
    EXPECT_FALSE(run.started);
    ASSERT_EQ(run.messages.size(), 1) << run.messages.join(" | ").toStdString();
    const QString prefix =
        "The FAT file system of " + card.mountPoint() + " cannot be read safely: ";
    EXPECT_TRUE(run.messages[0].startsWith(prefix)) << run.messages[0].toStdString();
    EXPECT_TRUE(run.messages[0].mid(prefix.size()).contains(c.reason))
        << run.messages[0].toStdString();
    EXPECT_TRUE(run.messages[0].contains("Check the volume")) << run.messages[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(card.mountPoint() + "/WipeSpace"));
    EXPECT_TRUE(QFileInfo::exists(chosen));
    EXPECT_EQ(sha256(card.image()), before);
    EXPECT_TRUE(card.unmount());
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFat,
                         testing::Combine(testing::ValuesIn(kDamagedFats),
                                          testing::Values(WipeKind::FreeSpace, WipeKind::File)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) == WipeKind::FreeSpace ? "FreeSpace"
                                                                                 : "FileWipe");
                         });

// A "WipeSpace" left by a free-space wipe that was killed during its fill: one that holds only
// the program's own fill files (group folders by number, "Vorquelm n" files) is removed and the
// wipe goes on; anything else in it (a file of the user, a link, a folder deeper down, a fill
// name with a second link) leaves it as it is and the wipe is refused. On fusefat and on ext4
// over a loop device.
struct LeftFillCase {
    const char* name;
    bool ext4;
    // Makes the left folder's content at the root; false when it cannot.
    std::function<bool(const QString& root)> make;
    bool ours;
};

bool makeFill(const QString& root, const QStringList& files) {
    for (const QString& file : files) {
        const QString path = root + "/WipeSpace/" + file;
        if (!QDir().mkpath(QFileInfo(path).path()) || !writeFile(path, QByteArray(300000, '\0')))
            return false;
    }
    return true;
}

const QStringList kLeftFill = {"1/Vorquelm 1", "1/Vorquelm 2", "2/Vorquelm 65"};

const LeftFillCase kLeftFills[] = {
    {"FatOnlyFillFiles", false, [](const QString& r) { return makeFill(r, kLeftFill); }, true},
    {"FatAFileOfTheUser", false,
     [](const QString& r) { return makeFill(r, kLeftFill + QStringList{"Notes.txt"}); }, false},
    {"FatAPhotoInAGroup", false,
     [](const QString& r) { return makeFill(r, kLeftFill + QStringList{"1/Holiday.jpg"}); }, false},
    {"Ext4OnlyFillFiles", true, [](const QString& r) { return makeFill(r, kLeftFill); }, true},
    {"Ext4ALinkNamedLikeAFillFile", true,
     [](const QString& r) {
         return makeFill(r, kLeftFill) &&
                QFile::link(r + "/Keep.txt", r + "/WipeSpace/1/Vorquelm 3");
     },
     false},
    {"Ext4AFillNameLinkedToAFileOfTheUser", true,
     [](const QString& r) {
         return makeFill(r, kLeftFill) &&
                ::link(QFile::encodeName(r + "/Keep.txt").constData(),
                       QFile::encodeName(r + "/WipeSpace/2/Vorquelm 66").constData()) == 0;
     },
     false},
    {"Ext4AFolderDeeperDown", true,
     [](const QString& r) { return makeFill(r, kLeftFill + QStringList{"2/3/Vorquelm 70"}); },
     false},
};

class LeftFillFolder : public testing::TestWithParam<LeftFillCase> {};

TEST_P(LeftFillFolder, OnlyTheProgramsOwnIsRemoved) {
    const LeftFillCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QTemporaryDir dir;
    std::unique_ptr<MountedCard> card;
    std::unique_ptr<testsupport::LoopDevice> loop;
    QString root;
    QString table;
    if (c.ext4) {
        if (const QString tool = testsupport::missingTool({"mkfs.ext4"}); !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not installed";
        const QString image = dir.filePath("ext4.img");
        QString log;
        ASSERT_TRUE(runTool("truncate", {"-s", "16M", image}, &log) &&
                    runTool("mkfs.ext4", {"-q", "-F", image}, &log))
            << log.toStdString();
        loop = std::make_unique<testsupport::LoopDevice>(image.toStdString());
        if (!loop->attached())
            GTEST_SKIP() << loop->skipReason();
        root = dir.filePath("mnt");
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(runTool("mount", {QString::fromStdString(loop->path()), root}, &log))
            << log.toStdString();
        table = dir.filePath("devices.ini");
        ASSERT_TRUE(writeFile(
            table, "[E]\npath=" + QByteArray::fromStdString(loop->path()) + "\nmedia=removable\n"));
    } else {
        card = std::make_unique<MountedCard>("fat16.img");
        if (!card->skip().isEmpty())
            GTEST_SKIP() << card->skip().toStdString();
        root = card->mountPoint();
        table = card->table();
    }
    const auto unmount = qScopeGuard([&] {
        if (c.ext4)
            runTool("umount", {root});
        else
            card->unmount();
    });
    const QByteArray keep = QByteArray("TMBXKEEP-user-").repeated(3000);
    ASSERT_TRUE(writeFile(root + "/Keep.txt", keep));
    ASSERT_TRUE(c.make(root));
    QStringList made;
    QDirIterator it(root + "/WipeSpace", QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        made << it.next();
    made.sort();

    const FreeSpaceRun run = runFreeSpaceWipe(table, root, 2);

    EXPECT_EQ(readFile(root + "/Keep.txt"), keep);
    if (c.ours) {
        // The fill runs (ext4 keeps some of its free blocks for the fill's own metadata and
        // may say so: the removal is what is looked at there).
        EXPECT_TRUE(run.started);
        if (!c.ext4) {
            EXPECT_EQ(run.messages, QStringList({"Wipe is Complete"}))
                << run.messages.join(" | ").toStdString();
        }
        EXPECT_TRUE(run.messages.filter("It may hold files of yours").isEmpty())
            << run.messages.join(" | ").toStdString();
        EXPECT_FALSE(QFileInfo::exists(root + "/WipeSpace"));
        return;
    }
    EXPECT_FALSE(run.started);
    ASSERT_EQ(run.messages.size(), 1) << run.messages.join(" | ").toStdString();
    EXPECT_TRUE(run.messages[0].contains("It may hold files of yours"))
        << run.messages[0].toStdString();
    QStringList left;
    QDirIterator after(root + "/WipeSpace", QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                       QDirIterator::Subdirectories);
    while (after.hasNext())
        left << after.next();
    left.sort();
    EXPECT_EQ(left, made);
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftFillFolder, testing::ValuesIn(kLeftFills),
                         [](const auto& p) { return std::string(p.param.name); });

// Once the fill has made "WipeSpace/1", another program puts something else in the place of
// "WipeSpace": a link to a folder of the system disk that holds an empty folder "1" and a file
// (ext4 over a loop device, NTFS through ntfs-3g), or on FAT, which has no links, the same folder
// mounted over it. The fill goes on through its own descriptors on the card: nothing is written
// into the system folder and nothing there is removed; what stands at "WipeSpace" is left alone
// and named, no certificate follows, and no word says the free space was overwritten unless the
// deleted bytes on the card are gone.
enum class SwapVolume { Ext4Loop, Ntfs3g, FuseFat };

void PrintTo(SwapVolume v, std::ostream* os) {
    *os << (v == SwapVolume::Ext4Loop ? "Ext4Loop"
            : v == SwapVolume::Ntfs3g ? "Ntfs3g"
                                      : "FuseFat");
}

class FillFolderSwapped : public testing::TestWithParam<SwapVolume> {};

TEST_P(FillFolderSwapped, NothingOutsideTheCardIsWrittenOrRemoved) {
    const SwapVolume kind = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QTemporaryDir dir;
    const QString system = dir.filePath("system");
    const QByteArray keep = QByteArray("TMBXKEEP-system-").repeated(1000);
    ASSERT_TRUE(QDir().mkpath(system + "/1"));
    ASSERT_TRUE(writeFile(system + "/keep.txt", keep));

    // The card, its medium (read once it is let go) and the device table naming it.
    std::unique_ptr<MountedCard> card;
    std::unique_ptr<testsupport::LoopDevice> loop;
    std::unique_ptr<FuseMount> ntfs;
    QString root = dir.filePath("mnt");
    QString medium;
    QString table = dir.filePath("devices.ini");
    QString log;
    switch (kind) {
        case SwapVolume::Ext4Loop: {
            if (const QString tool = testsupport::missingTool({"mkfs.ext4"}); !tool.isEmpty())
                GTEST_SKIP() << tool.toStdString() << " is not installed";
            medium = dir.filePath("ext4.img");
            ASSERT_TRUE(runTool("truncate", {"-s", "16M", medium}, &log) &&
                        runTool("mkfs.ext4", {"-q", "-F", medium}, &log))
                << log.toStdString();
            loop = std::make_unique<testsupport::LoopDevice>(medium.toStdString());
            if (!loop->attached())
                GTEST_SKIP() << loop->skipReason();
            ASSERT_TRUE(QDir().mkpath(root));
            ASSERT_TRUE(runTool("mount", {QString::fromStdString(loop->path()), root}, &log))
                << log.toStdString();
            ASSERT_TRUE(writeFile(table, "[E]\npath=" + QByteArray::fromStdString(loop->path()) +
                                             "\nmedia=removable\n"));
            break;
        }
        case SwapVolume::Ntfs3g: {
            if (const QString tool = testsupport::missingTool({"mkntfs", "ntfs-3g"});
                !tool.isEmpty())
                GTEST_SKIP() << tool.toStdString() << " is not installed";
            medium = dir.filePath("ntfs.img");
            ASSERT_TRUE(runTool("truncate", {"-s", "16M", medium}, &log) &&
                        runTool("mkntfs", {"-F", "-Q", "-q", "-s", "512", medium}, &log))
                << log.toStdString();
            ASSERT_TRUE(
                writeFile(table, "[E]\npath=" + QFile::encodeName(medium) + "\nmedia=removable\n"));
            ntfs = std::make_unique<FuseMount>("ntfs-3g", QStringList{"-o", "no_detach", medium},
                                               root);
            ASSERT_TRUE(ntfs->error().isEmpty()) << ntfs->error().toStdString();
            break;
        }
        case SwapVolume::FuseFat:
            card = std::make_unique<MountedCard>("fat16.img");
            if (!card->skip().isEmpty())
                GTEST_SKIP() << card->skip().toStdString();
            root = card->mountPoint();
            medium = card->image();
            table = card->table();
            break;
    }
    // Lets go of the card, wherever the wipe left it mounted.
    bool bound = false;
    const auto letGo = [&] {
        if (bound)
            ::umount2(QFile::encodeName(root + "/WipeSpace").constData(), MNT_DETACH);
        bound = false;
        if (card) {
            card->unmount();
            return;
        }
        for (int i = 0; i < 10 && runTool("mountpoint", {"-q", root}); ++i)
            runTool("umount", {root});
        if (ntfs) {
            ntfs->unmount();
            testsupport::awaitNoHolder(medium.toStdString());
        }
    };
    const auto unmount = qScopeGuard(letGo);
    if (kind != SwapVolume::FuseFat) {
        // A deleted file whose bytes lie in the card's free space.
        ASSERT_TRUE(writeFile(root + "/Deleted.jpg", QByteArray("TMBXGONE-swap-").repeated(60000)));
        ::sync();
        ASSERT_TRUE(QFile::remove(root + "/Deleted.jpg"));
        ::sync();
    }

    FakeHost host;
    std::atomic<bool> swapped = false;
    host.onFirstBlock = [&] {
        const QByteArray space = QFile::encodeName(root + "/WipeSpace");
        if (kind == SwapVolume::FuseFat) {
            bound = ::mount(QFile::encodeName(system).constData(), space.constData(), nullptr,
                            MS_BIND, nullptr) == 0;
            swapped = bound;
        } else {
            swapped =
                ::rename(space.constData(), QFile::encodeName(root + "/Moved").constData()) == 0 &&
                ::symlink(QFile::encodeName(system).constData(), space.constData()) == 0;
        }
    };
    const FreeSpaceRun run = runWipe(
        table, 2, &host, [&](CWipeEngine& engine) { return engine.StartWipeFreeSpace(root); });

    ASSERT_TRUE(run.started);
    ASSERT_TRUE(swapped);
    // The system folder holds what it held.
    EXPECT_EQ(QDir(system).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                     QDir::System),
              QStringList({"1", "keep.txt"}));
    EXPECT_TRUE(QFileInfo(system + "/1").isDir());
    EXPECT_TRUE(QDir(system + "/1").isEmpty());
    EXPECT_EQ(readFile(system + "/keep.txt"), keep);
    // What stands at "WipeSpace" is named and kept; nothing is certified.
    ASSERT_EQ(run.messages.size(), 1) << run.messages.join(" | ").toStdString();
    const QString& message = run.messages[0];
    EXPECT_TRUE(message.contains(root + "/WipeSpace was moved or replaced during the wipe"))
        << message.toStdString();
    EXPECT_FALSE(host.certificate.has_value());
    EXPECT_TRUE(QFileInfo(root + "/WipeSpace").isSymLink() || bound);

    letGo();
    // The fill went to the card through its own descriptors: the deleted bytes are gone, and
    // only then may the words say the free space was overwritten.
    const bool left = readVolume(medium, QFileInfo(medium).size()).contains("TMBXGONE");
    EXPECT_FALSE(left);
    if (left) {
        EXPECT_FALSE(message.contains("was overwritten,")) << message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, FillFolderSwapped,
                         testing::Values(SwapVolume::Ext4Loop, SwapVolume::Ntfs3g,
                                         SwapVolume::FuseFat),
                         [](const auto& p) {
                             return p.param == SwapVolume::Ext4Loop ? "Ext4Loop"
                                    : p.param == SwapVolume::Ntfs3g ? "Ntfs3g"
                                                                    : "FuseFat";
                         });

// The engine fills nothing but a mounted removable volume, whoever names the root.
enum class Root { Tmpfs, UnmountedMountPoint, FolderOfTheCard };

void PrintTo(Root r, std::ostream* os) {
    *os << (r == Root::Tmpfs                 ? "Tmpfs"
            : r == Root::UnmountedMountPoint ? "UnmountedMountPoint"
                                             : "FolderOfTheCard");
}

class RootNotARemovableVolume : public testing::TestWithParam<Root> {};

TEST_P(RootNotARemovableVolume, IsRefusedAndNothingIsWritten) {
    MountedCard card("fat16.img");
    if (!card.skip().isEmpty())
        GTEST_SKIP() << card.skip().toStdString();
    QString root;
    std::unique_ptr<FuseMount> none;
    bool tmpfs = false;
    switch (GetParam()) {
        case Root::Tmpfs:
            root = card.folder("tmpfs");
            ASSERT_TRUE(QDir().mkpath(root));
            ASSERT_EQ(::mount("tmpfs", QFile::encodeName(root), "tmpfs", 0, "size=8m"), 0);
            tmpfs = true;
            break;
        case Root::UnmountedMountPoint:
            // The card's own mount point once the card is gone: a folder of the system disk.
            ASSERT_TRUE(card.unmount());
            root = card.mountPoint();
            break;
        case Root::FolderOfTheCard:
            root = card.mountPoint() + "/DCIM";
            break;
    }
    const QByteArray before = sha256(card.image());

    const FreeSpaceRun run = runFreeSpaceWipe(card.table(), root);
    const QStringList& messages = run.messages;
    const QStringList left =
        QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    if (tmpfs)
        ::umount2(QFile::encodeName(root), 0);

    EXPECT_FALSE(run.started);
    ASSERT_EQ(messages.size(), 1) << messages.join(" | ").toStdString();
    EXPECT_EQ(messages[0].section('\n', 0, 0),
              root + " is not where a removable drive is mounted.");
    EXPECT_FALSE(left.contains("WipeSpace"));
    EXPECT_EQ(sha256(card.image()), before);
    EXPECT_TRUE(card.unmount());
}

INSTANTIATE_TEST_SUITE_P(Roots, RootNotARemovableVolume,
                         testing::Values(Root::Tmpfs, Root::UnmountedMountPoint,
                                         Root::FolderOfTheCard),
                         [](const auto& p) {
                             return p.param == Root::Tmpfs                 ? "Tmpfs"
                                    : p.param == Root::UnmountedMountPoint ? "UnmountedMountPoint"
                                                                           : "FolderOfTheCard";
                         });

}  // namespace
