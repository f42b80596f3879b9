// The FAT directory-entry scrubber on FAT12, FAT16 and FAT32 images made with mkfs.fat and
// mtools (so long names exist as other systems write them), reached through an access that
// holds the image file in place of a mounted volume: after a file wipe the wiped files' names
// (short and long) and the emptied folder are gone while a deleted file of the same name in
// another folder stays; in wipe-all mode no deleted entry is left anywhere; directories that did
// not change are not written; fsck.fat finds nothing wrong. A looping chain, a damaged boot
// sector and a refused lock end in a message with nothing written.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <set>

#include <fcntl.h>

#include "FatTestSupport.h"
#include "platform/base/FileIo.h"
#include "platform/desktop/Prompt.h"
#include "support/BuildFixture.h"
#include "support/ToolRun.h"
#include "wiper/engine/fat/FatDirScrubber.h"
#include "wiper/engine/fat/FatShortPaths.h"

namespace {

using fattest::MemoryFatDevice;

std::vector<std::uint8_t> readImage(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = f.readAll();
    return {all.begin(), all.end()};
}

bool writeImage(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) &&
           f.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

// An image file standing in for a mounted volume: "mounted" at a folder that mirrors its
// folders, read and held through the descriptors of the image file. Every write made while held
// is recorded by its byte offset.
class ImageAccess : public FatVolumeAccess {
public:
    ImageAccess(QString image, QString mountPoint)
        : image_(std::move(image)), mountPoint_(std::move(mountPoint)) {}

    bool Find(const QString& path, QString& mountPoint, QString& source) override {
        if (path != mountPoint_ && !path.startsWith(mountPoint_ + '/'))
            return false;
        mountPoint = mountPoint_;
        source = image_;
        return true;
    }
    // The image file read or written through its own descriptor.
    struct ImageFile {
        ImageFile(const QString& image, bool held)
            : fd(::open(QFile::encodeName(image).constData(), held ? O_RDWR : O_RDONLY)),
              device(fd.get(), held) {}
        platform::FileHandle fd;
        FdFatDevice device;
    };
    class ImageDevice : private ImageFile, public fattest::WriteRecordingDevice {
    public:
        ImageDevice(const QString& image, bool held, ImageAccess& access)
            : ImageFile(image, held), WriteRecordingDevice(ImageFile::device, access.writes) {}
    };
    std::unique_ptr<FatDevice> OpenForReading(const QString& source, QString&) override {
        return std::make_unique<ImageDevice>(source, false, *this);
    }
    class HeldImage : public Held {
    public:
        explicit HeldImage(ImageAccess& access) : device_(access.image_, true, access) {}
        FatDevice& Device() override { return device_; }
        bool Release(QString&) override { return true; }

    private:
        ImageDevice device_;
    };
    std::unique_ptr<Held> Hold(const QString&, QString& error) override {
        ++holds;
        if (!refusal.isEmpty()) {
            error = refusal;
            return nullptr;
        }
        return std::make_unique<HeldImage>(*this);
    }
    bool RemoveFolder(const QString& path) override {
        const QString inside = path.mid(mountPoint_.size());
        return QDir().rmdir(path) && testsupport::runTool("mrd", {"-i", image_, "::" + inside});
    }

    QString refusal;
    int holds = 0;
    std::vector<std::pair<std::uint64_t, std::size_t>> writes;

private:
    QString image_;
    QString mountPoint_;
};

struct ImageCase {
    const char* name;
    QStringList mkfs;  // size and options
    FsType type;
};

// The card of every case, made once per build: a wiped tree, another folder with a deleted
// file of the same name, live files with long and short names, a WipeSpace of deleted fill
// files.
testsupport::BuiltFixture cardImage(const ImageCase& c) {
    const QString recipe = "fatdirscrubber-v1 " + c.mkfs.join(' ');
    return testsupport::buildFixture(
        QStringLiteral("fatscrub-") + c.name, recipe, [&](const QString& dir) -> QString {
            if (const QString missing = testsupport::missingTool({"mkfs.fat", "mcopy", "mdel"});
                !missing.isEmpty())
                return missing + " is not installed";
            const QString img = dir + "/card.img";
            const QString data = dir + "/data.bin";
            QFile f(data);
            if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(3000, 'D')) != 3000)
                return "cannot write " + data;
            f.close();
            QString log;
            const auto copy = [&](const QString& to) {
                return testsupport::runTool("mcopy", {"-i", img, data, "::" + to}, &log);
            };
            QFile(img).open(QIODevice::WriteOnly);
            QFile(img).resize(c.mkfs[0].toLongLong() * 1024 * 1024);
            const bool ok =
                testsupport::runTool("mkfs.fat", QStringList(c.mkfs.mid(1)) << img, &log) &&
                testsupport::runTool("mmd",
                                     {"-i", img, "::/DCIM", "::/DCIM/100ABCDE", "::/OTHER",
                                      "::/KEEP", "::/WipeSpace"},
                                     &log) &&
                copy("/DCIM/100ABCDE/IMG_0001.JPG") &&
                copy("/DCIM/100ABCDE/Holiday photo number one.jpg") &&
                copy("/OTHER/IMG_0001.JPG") && copy("/KEEP/Live long name.txt") &&
                copy("/KEEP/LIVE.TXT") && copy("/WipeSpace/Vorquelm 1") &&
                copy("/WipeSpace/Vorquelm 2") &&
                testsupport::runTool("mdel",
                                     {"-i", img, "::/OTHER/IMG_0001.JPG", "::/WipeSpace/Vorquelm 1",
                                      "::/WipeSpace/Vorquelm 2"},
                                     &log);
            QFile::remove(data);
            return ok ? QString() : log;
        });
}

class ScrubCard : public testing::TestWithParam<ImageCase> {
public:
    void SetUp() override {
        const testsupport::BuiltFixture fixture = cardImage(GetParam());
        if (fixture.missing)
            GTEST_SKIP() << fixture.error.toStdString();
        ASSERT_TRUE(fixture.error.isEmpty()) << fixture.error.toStdString();
        image_ = dir_.filePath("card.img");
        mount_ = dir_.filePath("card");
        ASSERT_TRUE(QFile::copy(fixture.file("card.img"), image_));
        QFile(image_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        for (const char* folder : {"DCIM/100ABCDE", "OTHER", "KEEP", "WipeSpace"})
            ASSERT_TRUE(QDir().mkpath(mount_ + '/' + folder));
        access_ = std::make_unique<ImageAccess>(image_, mount_);
        deleted_ = std::make_unique<FatDeletedFiles>(*access_);
        scrubber_ = std::make_unique<FatDirScrubber>(*access_, *deleted_);
    }

    bool mtools(const QString& tool, const QStringList& args) {
        QString log;
        const bool ok = testsupport::runTool(tool, QStringList{"-i", image_} << args, &log);
        EXPECT_TRUE(ok) << log.toStdString();
        return ok;
    }
    QByteArray contents(const QString& file) {
        QString log;
        QProcess p;
        p.start(testsupport::findTool("mtype"), {"-i", image_, "::" + file});
        p.waitForFinished();
        return p.readAllStandardOutput();
    }
    bool fsckClean(QString& log) { return testsupport::runTool("fsck.fat", {"-n", image_}, &log); }
    // The sectors of a directory (its clusters, or the fixed root) in the image now.
    std::set<std::uint64_t> directorySectors(const QString& path) {
        MemoryFatDevice device(readImage(image_), false);
        FatVolume volume(device);
        std::set<std::uint64_t> sectors;
        if (!volume.Prepare())
            return sectors;
        const QStringList names = path.split('/', Qt::SkipEmptyParts);
        if (names.isEmpty() && volume.Type() != FsType::Fat32) {
            for (std::uint32_t s = 0; s < volume.RootDirSectors(); ++s)
                sectors.insert(std::uint64_t{volume.RootStart() + s} * 512);
            return sectors;
        }
        std::uint32_t cluster = volume.RootStart();
        if (!names.isEmpty()) {
            QByteArray shortPath;
            const std::optional<FatDirEntry> entry = FatShortPaths(volume).Find(names, shortPath);
            if (!entry)
                return sectors;
            cluster = entry->firstCluster;
        }
        for (const std::uint32_t c : volume.Chain(cluster).value_or(std::vector<std::uint32_t>{}))
            for (std::uint32_t s = 0; s < volume.SectorsPerCluster(); ++s)
                sectors.insert((volume.ClusterSector(c) + s) * 512);
        return sectors;
    }
    bool written(const std::set<std::uint64_t>& sectors) const {
        for (const auto& [offset, size] : access_->writes)
            for (std::uint64_t at = offset; at < offset + size; at += 512)
                if (sectors.count(at) != 0)
                    return true;
        return false;
    }
    void fileWipe(bool confirmedList);
    QByteArray imageBytes() {
        QFile f(image_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool imageHolds(const QString& text) { return fattest::holdsName(imageBytes(), text); }
    int countOf(const QByteArray& bytes) { return static_cast<int>(imageBytes().count(bytes)); }

    QTemporaryDir dir_;
    QString image_;
    QString mount_;
    std::unique_ptr<ImageAccess> access_;
    std::unique_ptr<FatDeletedFiles> deleted_;
    std::unique_ptr<FatDirScrubber> scrubber_;
    QStringList messages_;
    platform::ScopedPromptHandler prompts_{[this](const platform::PromptRequest& request) {
        messages_ << request.text;
        return platform::PromptResult::Ok;
    }};
};

// Pieces of the names as they lie on the volume: short names without their first character
// (the deletion mark takes it), long names by their first five characters (one piece of a
// long-name entry).
const char* const kWipedNames[] = {"Holid", "OLIDA~1JPG", "00ABCDE"};
const char* const kFillNames[] = {"Vorqu", "ORQUE", "WipeS", "IPESP"};

TEST_P(ScrubCard, FileWipeLeavesNoNameOfTheWipedFilesAndKeepsEverythingElse) {
    fileWipe(true);
}

// Without the confirmation's list the names of what lived in the wiped tree at its start are
// cleared.
TEST_P(ScrubCard, FileWipeWithoutAConfirmedListClearsTheSameNames) {
    fileWipe(false);
}

void ScrubCard::fileWipe(bool confirmedList) {
    const QString tree = mount_ + "/DCIM/100ABCDE";
    for (const char* name : kWipedNames)
        ASSERT_TRUE(imageHolds(name)) << name;
    // The confirmation registers what the wipe deletes while it exists.
    const QList<QByteArray> confirmed{"\\DCIM\\100ABCDE\\IMG_0001.JPG",
                                      "\\DCIM\\100ABCDE\\HOLIDA~1.JPG", "\\DCIM\\100ABCDE"};
    if (confirmedList) {
        deleted_->RegisterDeletedFiles(
            {tree + "/IMG_0001.JPG", tree + "/Holiday photo number one.jpg", tree});
        EXPECT_EQ(deleted_->ShortPathsOn(mount_), confirmed);
    }
    EXPECT_EQ(scrubber_->Init(mount_ + "/DCIM", "FAT"), FsType::Fat);
    ASSERT_TRUE(scrubber_->RegisterFolder(mount_ + "/DCIM", true));
    EXPECT_EQ(scrubber_->ShortTarget(), "\\DCIM\\");
    const std::set<std::uint64_t> root = directorySectors("/");
    const std::set<std::uint64_t> other = directorySectors("/OTHER");
    const std::set<std::uint64_t> keep = directorySectors("/KEEP");
    ASSERT_FALSE(other.empty());
    // The wipe deletes the files, then registers their folder.
    ASSERT_TRUE(mtools("mdel", {"::/DCIM/100ABCDE/IMG_0001.JPG",
                                "::/DCIM/100ABCDE/Holiday photo number one.jpg"}));
    ASSERT_TRUE(scrubber_->RegisterFolder(tree, false));
    ASSERT_EQ(countOf("\xE5MG_0001JPG"), 2);
    EXPECT_EQ(scrubber_->ShortFolders(), (QList<QByteArray>{"\\DCIM\\", "\\DCIM\\100ABCDE\\"}));

    EXPECT_TRUE(scrubber_->Run(mount_ + "/DCIM"));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    EXPECT_EQ(scrubber_->Type(), GetParam().type);
    EXPECT_FALSE(QDir(tree).exists());
    for (const char* name : kWipedNames)
        EXPECT_FALSE(imageHolds(name)) << name;
    // The deleted file of the same name in the other folder stays, the live ones too.
    EXPECT_EQ(countOf("\xE5MG_0001JPG"), 1);
    EXPECT_FALSE(written(root));
    EXPECT_FALSE(written(other));
    EXPECT_FALSE(written(keep));
    EXPECT_EQ(contents("/KEEP/Live long name.txt"), QByteArray(3000, 'D'));
    EXPECT_EQ(contents("/KEEP/LIVE.TXT"), QByteArray(3000, 'D'));
    QString log;
    EXPECT_TRUE(fsckClean(log)) << log.toStdString();
    EXPECT_EQ(access_->holds, 2);  // the scrub, and once more after the folder went
}

TEST_P(ScrubCard, WipeAllLeavesNoDeletedEntryAnywhere) {
    for (const char* name : kFillNames)
        ASSERT_TRUE(imageHolds(name)) << name;
    EXPECT_EQ(scrubber_->Init(mount_, "FAT"), FsType::Fat);
    ASSERT_TRUE(scrubber_->RegisterFolder(mount_, true));
    ASSERT_TRUE(scrubber_->RegisterFolder(mount_ + "/WipeSpace", false));
    scrubber_->SetWipeAll(true);
    EXPECT_EQ(scrubber_->ShortFolders(), (QList<QByteArray>{"\\", "\\WIPESP~1\\"}));

    EXPECT_TRUE(scrubber_->Run(mount_));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
    EXPECT_FALSE(QDir(mount_ + "/WipeSpace").exists());
    for (const char* name : kFillNames)
        EXPECT_FALSE(imageHolds(name)) << name;
    EXPECT_EQ(countOf("\xE5MG_0001JPG"), 0);
    EXPECT_EQ(contents("/DCIM/100ABCDE/Holiday photo number one.jpg"), QByteArray(3000, 'D'));
    EXPECT_EQ(contents("/KEEP/Live long name.txt"), QByteArray(3000, 'D'));
    QString log;
    EXPECT_TRUE(fsckClean(log)) << log.toStdString();
}

TEST_P(ScrubCard, FailuresEndInAMessageWithNothingWritten) {
    struct Failure {
        const char* name;
        std::function<void(ScrubCard&)> make;
        const char* told;
    };
    const Failure failures[] = {
        {"lock refused", [](ScrubCard& t) { t.access_->refusal = "a file is open on it"; },
         "a file is open on it"},
        {"damaged boot sector",
         [](ScrubCard& t) {
             std::vector<std::uint8_t> bytes = readImage(t.image_);
             bytes[11] = bytes[12] = 0;
             writeImage(t.image_, bytes);
         },
         "boot sector"},
        {"looping chain",
         [](ScrubCard& t) {
             // The folder's cluster points back to itself.
             std::vector<std::uint8_t> bytes = readImage(t.image_);
             MemoryFatDevice device(bytes, false);
             FatVolume volume(device);
             ASSERT_TRUE(volume.Prepare());
             const std::uint32_t cluster =
                 t.directorySectors("/DCIM").empty()
                     ? 0
                     : static_cast<std::uint32_t>(
                           (*t.directorySectors("/DCIM").begin() / 512 - volume.FirstDataSector()) /
                               volume.SectorsPerCluster() +
                           2);
             // In both FATs, which agree as a driver keeps them.
             for (std::uint32_t copy = 0; copy < volume.FatCount(); ++copy) {
                 const std::size_t fat =
                     (std::size_t{volume.ReservedSectors()} + copy * volume.FatSectors()) * 512;
                 if (volume.Type() == FsType::Fat32)
                     platform::putLe32(bytes, fat + cluster * 4, cluster);
                 else if (volume.Type() == FsType::Fat16)
                     platform::putLe16(bytes, fat + cluster * 2,
                                       static_cast<std::uint16_t>(cluster));
                 else {
                     const std::size_t at = fat + cluster * 3 / 2;
                     const std::uint16_t word = platform::LeReader(bytes).u16(at).value_or(0);
                     const std::uint16_t value =
                         (cluster & 1) != 0
                             ? static_cast<std::uint16_t>((word & 0x000F) | (cluster << 4))
                             : static_cast<std::uint16_t>((word & 0xF000) | cluster);
                     platform::putLe16(bytes, at, value);
                 }
             }
             writeImage(t.image_, bytes);
         },
         "loops"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(QFile::remove(image_));
        ASSERT_TRUE(QFile::copy(cardImage(GetParam()).file("card.img"), image_));
        QFile(image_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        access_->refusal.clear();
        messages_.clear();
        deleted_->RegisterDeletedFiles({mount_ + "/OTHER/IMG_0001.JPG"});
        scrubber_->Init(mount_ + "/DCIM", "FAT");
        ASSERT_TRUE(scrubber_->RegisterFolder(mount_ + "/DCIM", true));
        f.make(*this);
        const std::vector<std::uint8_t> before = readImage(image_);
        access_->writes.clear();
        EXPECT_FALSE(scrubber_->Run(mount_ + "/DCIM"));
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_TRUE(messages_[0].contains(f.told)) << messages_[0].toStdString();
        EXPECT_TRUE(access_->writes.empty());
        EXPECT_EQ(readImage(image_), before);
        scrubber_->Cleanup();
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, ScrubCard,
                         testing::Values(ImageCase{"Fat12", {"8"}, FsType::Fat12},
                                         ImageCase{"Fat16", {"32", "-F", "16"}, FsType::Fat16},
                                         ImageCase{"Fat32", {"40", "-F", "32"}, FsType::Fat32}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
