// The free-space wipe on FAT12, FAT16 and FAT32 card images mounted through fusefat and
// registered as removable volumes, with files made and deleted by mtools (so the deleted entries
// are as other systems leave them): afterwards no byte of a deleted file is anywhere in the
// image, the live files are byte-identical, fsck.fat finds nothing to mend and no "WipeSpace"
// is left; with the FAT directory-entry scrubber in force, no deleted name (long or 8.3) is
// left either. Needs root and FUSE; skips with the reason otherwise.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <mutex>
#include <thread>
#include <typeinfo>

#include <unistd.h>

#include "FuseMount.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "support/BuildFixture.h"
#include "support/FileBytes.h"
#include "support/ScopedEnvironment.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/DefaultScrubbers.h"
#include "wiper/engine/ViewerSectorReader.h"
#include "wiper/engine/VolumeCapacity.h"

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

// A copy of a card image mounted by fusefat and registered as a removable volume.
class MountedCard {
public:
    explicit MountedCard(const char* image) {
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
        writeFile(dir_.filePath("devices.ini"),
                  "[E]\npath=" + QFile::encodeName(image_) + "\nmedia=removable\n");
        mount_ = std::make_unique<FuseMount>("fusefat", QStringList{"-f", "-o", "rw+", image_},
                                             dir_.filePath("mnt"));
        if (!mount_->error().isEmpty())
            skip_ = mount_->error();
    }

    const QString& skip() const { return skip_; }
    QString mountPoint() const { return dir_.filePath("mnt"); }
    QString table() const { return dir_.filePath("devices.ini"); }
    const QString& image() const { return image_; }
    const testsupport::BuiltFixture& fixture() const { return fixture_; }
    bool unmount() { return mount_->unmount(); }

private:
    QTemporaryDir dir_;
    testsupport::BuiltFixture fixture_;
    QString image_;
    std::unique_ptr<FuseMount> mount_;
    QString skip_;
};

class FreeSpaceOnCard : public testing::TestWithParam<CardCase> {
protected:
    // Wipes the free space of the mounted card with Zero Write through the program's own
    // scrubbers; the messages shown.
    QStringList wipe(MountedCard& card) {
        const testsupport::ScopedEnvironment table(platform::kDeviceTableVariable,
                                                   QFile::encodeName(card.table()));
        QTemporaryDir config;
        platform::IniProfile profile(config.filePath("profile.ini"));
        SessionMethod session;
        session.m_bSessionMethod = true;
        session.m_nSessionMethod = 2;
        std::mutex mutex;
        QStringList messages;
        const platform::ScopedPromptHandler prompts([&](const platform::PromptRequest& request) {
            const std::lock_guard lock(mutex);
            messages << request.text;
            return platform::PromptResult::Ok;
        });
        CWipeEngine engine(profile, session);
        EXPECT_TRUE(engine.StartWipeFreeSpace(card.mountPoint()));
        while (engine.IsRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(engine.FreeBytes(), 0u);
        EXPECT_TRUE(card.unmount());
        const std::lock_guard lock(mutex);
        return messages;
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

// The size of the card as the summary, the drive selection and the sector viewer show it: the
// file system's own, or the medium's where fusefat tells none (FAT32 reports 0 blocks).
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
    EXPECT_GT(*sectors, std::uint64_t{0});
    EXPECT_LE(*sectors, medium / 512);
    EXPECT_EQ(VolumeMediumBytes(card.mountPoint()), medium);
}

INSTANTIATE_TEST_SUITE_P(Cards, FreeSpaceOnCard,
                         testing::Values(CardCase{"Fat12", "fat12.img"},
                                         CardCase{"Fat16", "fat16.img"},
                                         CardCase{"Fat32", "fat32.img"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
