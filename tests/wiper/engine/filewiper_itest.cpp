// Wiping files and folders on real FAT16, FAT32 and NTFS volumes mounted through FUSE (fusefat,
// ntfs-3g with the Windows stream interface): afterwards the marker bytes of what was wiped are
// nowhere in the image, the original names are in no NTFS file record, the volume checks clean
// and photorec recovers none of it, while the file left alone is intact. Also: a read-only
// medium is refused with its message. Needs root and FUSE.

#include <gtest/gtest.h>

#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <memory>

#include "FuseMount.h"
#include "support/BuildFixture.h"
#include "support/FileBytes.h"
#include "wiper/engine/files/FileWiper.h"
#include "wiper/engine/methods/WipeMethodTable.h"
#include "wiper/engine/ntfs/AlternateStreams.h"

namespace {

using testsupport::runTool;

// Index into the table CreateWipeMethods returns; every wipe in this file uses the method at this
// position.
constexpr int kRandomWrite = 3;
// The number of alternate streams written on Many.dat; EnumAlternateStreams must count exactly
// this many.
constexpr int kManyStreams = 40;

// NTFS images go through ntfs-3g with the Windows stream interface, so "file:stream" paths reach
// alternate streams; every other kind goes through fusefat. readOnly adds "ro" in both cases.
std::unique_ptr<FuseMount> mountImage(const QString& kind, const QString& image, const QString& at,
                                      bool readOnly = false) {
    if (kind == "NTFS")
        return std::make_unique<FuseMount>(
            "ntfs-3g",
            QStringList{"-o",
                        QString(readOnly ? "ro," : "") + "no_detach,streams_interface=windows",
                        image},
            at);
    return std::make_unique<FuseMount>("fusefat",
                                       QStringList{"-f", "-o", readOnly ? "ro" : "rw+", image}, at);
}

using testsupport::readFile;
using testsupport::writeFile;

// Every wiped file carries "TMBXMARK-<name>-", so one search for "TMBXMARK" finds a survivor of
// any of them, while Keep.jpg's "TMBXKEEP" never matches.
QByteArray marker(const QString& what) {
    return "TMBXMARK-" + what.toLatin1() + "-";
}

// The cards before the wipe: Holiday2024/{Beach1.jpg, Beach2.jpg, Notes/Diary.txt},
// Portrait.jpg and Keep.jpg; on NTFS Beach1.jpg has the streams Thumb and Meta, and Many.dat has
// forty. Every byte of what the tests wipe carries a marker beginning "TMBXMARK"; Keep.jpg
// carries "TMBXKEEP".
testsupport::BuiltFixture media() {
    // A missing tool yields a fixture marked missing, so the tests skip rather than fail.
    if (const QString tool = testsupport::missingTool(
            {"convert", "mkfs.fat", "mmd", "mcopy", "mkntfs", "ntfs-3g", "fusefat", "photorec"});
        !tool.isEmpty())
        return {{}, tool + " is not installed", true};
    // The builder returns an empty string when all went well, or the tool log or a message saying
    // what failed.
    return testsupport::buildFixture(
        "filewiper-media", "convert plasma + mkfs.fat 16/32 + mtools + mkntfs/ntfs-3g streams v2",
        [](const QString& dir) -> QString {
            QString log;
            for (const QString name : {"Beach1", "Beach2", "Portrait"})
                if (!runTool("convert",
                             {"-size", "160x120", "-comment",
                              marker(name) + QByteArray("x").repeated(64), "plasma:fractal",
                              dir + "/" + name + ".jpg"},
                             &log))
                    return log;
            if (!runTool("convert",
                         {"-size", "160x120", "-comment", "TMBXKEEP-Keep", "plasma:fractal",
                          dir + "/Keep.jpg"},
                         &log) ||
                !writeFile(dir + "/Diary.txt", marker("Diary").repeated(3000)))
                return "cannot write the files: " + log;

            // Makes a FAT image with mkfs.fat and lays out the tree with mtools, without mounting;
            // it stops at the first failing tool, and log keeps that tool's output.
            const auto fat = [&](const QString& image, const QStringList& mkfs) {
                const QString img = dir + "/" + image;
                return runTool(
                           "mkfs.fat",
                           mkfs + QStringList{"-C", img, image == "fat32.img" ? "40960" : "16384"},
                           &log) &&
                       runTool("mmd", {"-i", img, "::Holiday2024", "::Holiday2024/Notes"}, &log) &&
                       runTool(
                           "mcopy",
                           {"-i", img, dir + "/Beach1.jpg", dir + "/Beach2.jpg", "::Holiday2024/"},
                           &log) &&
                       runTool("mcopy", {"-i", img, dir + "/Diary.txt", "::Holiday2024/Notes/"},
                               &log) &&
                       runTool("mcopy",
                               {"-i", img, dir + "/Portrait.jpg", dir + "/Keep.jpg", "::/"}, &log);
            };
            // FAT32 uses one sector per cluster on 40960 blocks of 1024 bytes, 81920 sectors,
            // enough to pass the 65525 clusters FAT32 needs.
            if (!fat("fat16.img", {"-F", "16"}) || !fat("fat32.img", {"-F", "32", "-s", "1"}))
                return log;

            // The NTFS image is an 8 MiB file sized before mkntfs runs on it.
            const QString ntfs = dir + "/ntfs.img";
            {
                QFile image(ntfs);
                if (!image.open(QIODevice::WriteOnly) || !image.resize(8 * 1024 * 1024))
                    return "cannot create " + ntfs;
            }
            if (!runTool("mkntfs", {"-F", "-Q", "-q", ntfs}, &log))
                return log;
            // The NTFS image is filled through a mount, unlike the FAT ones, because alternate
            // streams are written through "file:stream" paths.
            FuseMount mount("ntfs-3g", {"-o", "no_detach,streams_interface=windows", ntfs},
                            dir + "/mnt");
            if (!mount.error().isEmpty())
                return mount.error();
            const QString m = dir + "/mnt";
            // ok chains every step, so once one fails the rest are skipped and the fixture is
            // reported as not filled.
            bool ok = QDir().mkpath(m + "/Holiday2024/Notes");
            for (const QString name : {"Beach1.jpg", "Beach2.jpg", "Portrait.jpg", "Keep.jpg"})
                ok = ok &&
                     QFile::copy(dir + "/" + name,
                                 m + (name.startsWith("Beach") ? "/Holiday2024/" : "/") + name);
            ok = ok && QFile::copy(dir + "/Diary.txt", m + "/Holiday2024/Notes/Diary.txt") &&
                 writeFile(m + "/Holiday2024/Beach1.jpg:Thumb", marker("Thumb").repeated(500)) &&
                 writeFile(m + "/Holiday2024/Beach1.jpg:Meta", marker("Meta").repeated(40)) &&
                 writeFile(m + "/Many.dat", marker("Many").repeated(400));
            // Streams are named S00 to S39, padded to two digits, each carrying its own marker.
            for (int i = 0; i < kManyStreams; ++i)
                ok = ok && writeFile(m + QString("/Many.dat:S%1").arg(i, 2, 10, QChar('0')),
                                     marker(QString("S%1").arg(i)).repeated(100));
            // The volume is unmounted before the fixture is kept, so everything written is in the
            // image; then the empty mount point is removed.
            if (!mount.unmount() || !ok)
                return "cannot fill the NTFS image";
            QDir(m).removeRecursively();
            return {};
        });
}

// True when a FILE record (1024 bytes at a 1024-byte boundary) that is in use or is a base record
// (the records an undelete tool reads names from) holds the name in UTF-16. The unused bytes
// of freed extension records are the free-record scrubber's business.
bool inFileRecord(const QByteArray& image, const QString& name) {
    // The name's UTF-16 units as QString stores them in memory, the form NTFS keeps names in on a
    // little-endian host.
    const QByteArray wide(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
    for (qsizetype at = 0; at + 1024 <= image.size(); at += 1024) {
        const QByteArray record = image.mid(at, 1024);
        if (!record.startsWith("FILE"))
            continue;
        // Bit 0 of the flags at offset 0x16 marks a record in use; a zero base-record reference at
        // 0x20 marks a base record.
        const bool inUse = (static_cast<unsigned char>(record[0x16]) & 1) != 0;
        const bool base = record.mid(0x20, 6) == QByteArray(6, '\0');
        if ((inUse || base) && record.contains(wide))
            return true;
    }
    return false;
}

using testsupport::toolOutput;

// The files photorec recovers from the image that contain the bytes.
QStringList photorecFinds(const QString& image, const QString& work, const QByteArray& bytes) {
    QDir().mkpath(work);
    runTool("photorec",
            {"/log", "/d", work + "/recup", "/cmd", image,
             "fileopt,everything,enable,wholespace,search"},
            nullptr, work);
    QStringList found;
    QDirIterator it(work, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (readFile(file).contains(bytes))
            found << QFileInfo(file).fileName();
    }
    return found;
}

class FileWiperMedia : public testing::TestWithParam<const char*> {
protected:
    // No root, no /dev/fuse or a missing tool skips the test; a fixture that failed to build is a
    // failure.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount through FUSE";
        if (!QFileInfo::exists("/dev/fuse"))
            GTEST_SKIP() << "no /dev/fuse";
        fixture_ = media();
        if (fixture_.missing)
            GTEST_SKIP() << fixture_.error.toStdString();
        ASSERT_TRUE(fixture_.error.isEmpty()) << fixture_.error.toStdString();
        ASSERT_TRUE(dir_.isValid());
        // The methods live as long as the fixture, because each context keeps a plain pointer into
        // this table.
        methods_ = CreateWipeMethods();
    }

    // Messages and deleted paths are collected in members so the tests can check them after the
    // wipe.
    FileWipeContext context(const QString& fileSystem) {
        FileWipeContext c;
        c.method = methods_[kRandomWrite].get();
        c.methodName = c.method->GetName();
        c.fileSystem = fileSystem;
        c.isFat = fileSystem == "FAT";
        c.showMessage = [this](const QString& text) { messages_ << text; };
        c.deletedPath = [this](const QString& path) { deleted_ << path; };
        return c;
    }

    testsupport::BuiltFixture fixture_;
    QTemporaryDir dir_;
    std::vector<std::unique_ptr<CWipeMethod>> methods_;
    QStringList messages_, deleted_;
};

TEST_P(FileWiperMedia, NothingOfTheWipedFilesIsLeftAndTheVolumeIsSound) {
    const QString image = dir_.filePath("card.img");
    const QString imageName = QString::fromLatin1(GetParam());
    const bool ntfs = imageName == "ntfs.img";
    const QString fileSystem = ntfs ? "NTFS" : "FAT";
    // Each run wipes a fresh copy of the fixture, made writable for its owner.
    ASSERT_TRUE(QFile::copy(fixture_.file(imageName), image));
    QFile::setPermissions(image, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = readFile(image);
    ASSERT_TRUE(before.contains(marker("Beach1")));
    // photorec must find Beach1 before the wipe, so finding nothing afterwards shows the wipe
    // worked and photorec did not simply fail.
    ASSERT_FALSE(photorecFinds(image, dir_.filePath("before"), "TMBXMARK-Beach1").isEmpty())
        << "photorec finds the pictures before the wipe";

    const QString m = dir_.filePath("mnt");
    {
        auto mount = mountImage(fileSystem, image, m);
        ASSERT_TRUE(mount->error().isEmpty()) << mount->error().toStdString();
        QStringList selection = {m + "/Portrait.jpg"};
        // On NTFS the stream counts are checked before the wipe, and Many.dat joins the list so
        // its forty streams go with it.
        if (ntfs) {
            std::vector<StreamRecord> streams;
            EXPECT_EQ(EnumAlternateStreams(m + "/Many.dat", fileSystem, streams),
                      static_cast<std::size_t>(kManyStreams));
            EXPECT_EQ(EnumAlternateStreams(m + "/Holiday2024/Beach1.jpg", fileSystem, streams), 2u);
            selection << m + "/Many.dat";
        }
        FileWiper wiper(context(fileSystem));
        EXPECT_TRUE(wiper.WipeFolder(m + "/Holiday2024"));
        EXPECT_TRUE(wiper.WipeFileList(selection));
        EXPECT_TRUE(messages_.isEmpty()) << messages_.join('|').toStdString();
        // Hidden entries are listed too, so any leftover counts; only Keep.jpg may remain.
        EXPECT_EQ(QDir(m).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"Keep.jpg"});
        // The volume is unmounted before the image is read, so the driver has written everything
        // out.
        ASSERT_TRUE(mount->unmount());
    }

    const QByteArray after = readFile(image);
    // On failure the message gives the offset of the first surviving marker.
    EXPECT_FALSE(after.contains("TMBXMARK")) << "at byte " << after.indexOf("TMBXMARK");
    EXPECT_TRUE(after.contains("TMBXKEEP-Keep"));
    if (ntfs) {
        // No wiped name, folders included, may remain in a FILE record in use or in a base record.
        for (const QString name : {"Holiday2024", "Beach1.jpg", "Beach2.jpg", "Notes", "Diary.txt",
                                   "Portrait.jpg", "Many.dat"})
            EXPECT_FALSE(inFileRecord(after, name)) << name.toStdString();
        QString log;
        // ntfsfix and, below, fsck.fat run with -n, which checks the volume without repairing it.
        EXPECT_TRUE(runTool("ntfsfix", {"-n", image}, &log)) << log.toStdString();
        const QString listing = toolOutput("ntfsundelete", {"-s", "-f", image});
        // ntfsundelete must list Qu000000.elm and nothing named like a wiped file.
        EXPECT_TRUE(listing.contains("Qu000000.elm")) << listing.toStdString();
        EXPECT_FALSE(listing.contains(".jpg") || listing.contains("Many") ||
                     listing.contains("Diary"))
            << listing.toStdString();
    } else {
        QString log;
        EXPECT_TRUE(runTool("fsck.fat", {"-n", image}, &log)) << log.toStdString();
    }
    // Nothing marked may be recovered, yet Keep.jpg still is, so the search finds files that are
    // still there.
    EXPECT_EQ(photorecFinds(image, dir_.filePath("after"), "TMBXMARK"), QStringList());
    EXPECT_FALSE(photorecFinds(image, dir_.filePath("after-keep"), "TMBXKEEP-Keep").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Volumes, FileWiperMedia,
                         testing::Values("fat16.img", "fat32.img", "ntfs.img"));

// On a read-only mount both PrepareForDelete and WipeFile fail, yet only one message results,
// nothing is reported deleted and the image stays the same byte for byte.
TEST_F(FileWiperMedia, AReadOnlyMediumIsRefusedWithItsMessage) {
    const QString image = dir_.filePath("card.img");
    ASSERT_TRUE(QFile::copy(fixture_.file("fat16.img"), image));
    QFile::setPermissions(image, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = readFile(image);
    const QString m = dir_.filePath("mnt");
    {
        auto mount = mountImage("FAT", image, m, true);
        ASSERT_TRUE(mount->error().isEmpty()) << mount->error().toStdString();
        FileWiper wiper(context("FAT"));

        EXPECT_FALSE(wiper.PrepareForDelete(m + "/Portrait.jpg"));
        EXPECT_FALSE(wiper.WipeFile(m + "/Portrait.jpg"));

        EXPECT_EQ(messages_, QStringList{m + "/Portrait.jpg\nCannot be deleted.\nIt may be on "
                                             "read-only media"});
        EXPECT_TRUE(deleted_.isEmpty());
        // fusefat ends with a failure of its own when read-only; the image is compared below.
        mount->unmount();
    }
    EXPECT_EQ(readFile(image), before);
}

// A sparse file far larger than its volume (5 GiB holding 2 MiB, on a 16 MiB tmpfs) is wiped
// where it holds data: writing out its holes would fill the volume and fail.
TEST(SparseFileOnSmallVolume, IsWipedWithoutFillingTheVolume) {
    // A 16 MiB tmpfs holds a 5 GiB file with 2 MiB of data, so writing its holes out in full would
    // fill the volume.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    QTemporaryDir dir;
    const QString m = dir.filePath("small");
    QDir().mkpath(m);
    QString log;
    if (!runTool("mount", {"-t", "tmpfs", "-o", "size=16m", "tmpfs", m}, &log))
        GTEST_SKIP() << "cannot mount a tmpfs: " << log.toStdString();
    const QString path = m + "/Sparse.vhd";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64{5} << 30));
        // Data is put at 1 GiB and in the last MiB before 5 GiB, so the file ends in data rather
        // than in a hole.
        for (const qint64 at : {qint64{1} << 30, (qint64{5} << 30) - (1 << 20)}) {
            ASSERT_TRUE(file.seek(at));
            ASSERT_EQ(file.write(QByteArray(1 << 20, 'S')), 1 << 20);
        }
    }
    const auto methods = CreateWipeMethods();
    QStringList messages, deleted;
    FileWipeContext c;
    c.method = methods[kRandomWrite].get();
    c.fileSystem = "tmpfs";
    c.showMessage = [&](const QString& text) { messages << text; };
    c.deletedPath = [&](const QString& wiped) { deleted << wiped; };
    FileWiper wiper(c);
    EXPECT_TRUE(wiper.WipeFile(path));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    // The path is reported deleted exactly once and the volume is left empty.
    EXPECT_EQ(deleted, QStringList{path});
    EXPECT_TRUE(QDir(m).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    EXPECT_TRUE(runTool("umount", {m}, &log)) << log.toStdString();
}

}  // namespace
