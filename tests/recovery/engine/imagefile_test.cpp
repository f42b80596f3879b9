// Image files: opening one as the image device (the partition-table question) and writing a
// backup image of a device.

#include "ScanFixture.h"
#include "platform/testing/FakeDeviceNamespace.h"
#include "recovery/engine/LDISKIO.h"
#include "support/QtPrinters.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// One image to open: its file size in bytes, pieces of bytes written at given byte offsets, and
// the detection text the prompt must end with.
struct OpenCase {
    const char* name;
    std::uint64_t size;
    std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> pieces;
    const char* detected;
};

// Lets gtest name a failing case by its name instead of dumping its fields.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<std::uint8_t> kSignature = {0x55, 0xAA};

// Adds the per-case parameter to the scan fixture, which records prompts and answers the Yes/No
// question with yesNoAnswer_.
class OpenImageDetection : public ScanFixture, public ::testing::WithParamInterface<OpenCase> {};

// The detection only informs the question; the answer alone sets the flag.
TEST_P(OpenImageDetection, AsksWithTheDetectedStateAndTakesTheAnswer) {
    // For each case, both answers are tried on a fresh device, and prompts_ is cleared so only
    // this opening's question is counted.
    const OpenCase& c = GetParam();
    const QString file = writeImage("image.img", c.size, c.pieces);
    for (auto answer : {platform::PromptResult::Yes, platform::PromptResult::No}) {
        yesNoAnswer_ = answer;
        prompts_.clear();
        TDevice device;
        device.accessKind = TAccessKind::ImageFile;
        device.driveNumber = -1;
        device.bytesPerSector = 512;
        platform::ScopedFileDialogHandler dialog([&](const platform::FileDialogRequest& r) {
            EXPECT_EQ(r.title, "Choose an image file for recovering");
            EXPECT_EQ(r.filter, "Images (*.*)|*.*");
            return std::optional<QString>(file);
        });
        EXPECT_TRUE(device.openImageFile());
        // The sector count rounds up: 300 bytes give (300+511)/512 = 1 sector, and 5 GiB gives
        // 10485760 sectors, a byte size beyond 32 bits.
        EXPECT_EQ(device.totalSec, (c.size + 511) / 512);
        // Whatever was detected, only a Yes answer sets the partition table flag.
        EXPECT_EQ(device.partitionTable != 0, answer == platform::PromptResult::Yes);
        ASSERT_EQ(prompts_.size(), 1u);
        EXPECT_EQ(prompts_[0].buttons, platform::PromptButtons::YesNo);
        EXPECT_EQ(prompts_[0].text,
                  QString("Does this media have a partition table? (Floppy disk images and "
                          "logical disk images do not have one)\n\nDetected by program: ") +
                      c.detected);
    }
}

// The lambda names each instantiated test after its case.
INSTANTIATE_TEST_SUITE_P(
    States, OpenImageDetection,
    ::testing::Values(OpenCase{"boot_sector",
                               4096,
                               {{0, {0xEB, 0x3C, 0x90}}, {510, kSignature}},
                               "Image has no partition table"},
                      OpenCase{"partition_table",
                               4096,
                               {{0, {0xFA}}, {510, kSignature}},
                               "Image is using partition table"},
                      OpenCase{"no_signature", 4096, {{0, {0xEB}}}, "Invalid image"},
                      OpenCase{"signature_swapped", 4096, {{510, {0xAA, 0x55}}}, "Invalid image"},
                      OpenCase{"shorter_than_a_sector", 300, {}, "Invalid image"},
                      OpenCase{"larger_than_4_GiB",
                               5ull << 30,
                               {{0, {0xEB}}, {510, kSignature}},
                               "Image has no partition table"}),
    [](const auto& p) { return std::string(p.param.name); });

// One device is reused through a cancelled dialog, a missing file and a folder; each must leave
// openImageFile returning false.
TEST_F(ScanFixture, OpenImageFileFailures) {
    TDevice device;
    device.accessKind = TAccessKind::ImageFile;
    device.driveNumber = -1;
    device.bytesPerSector = 512;
    {
        platform::ScopedFileDialogHandler cancel(
            [](const platform::FileDialogRequest&) { return std::optional<QString>(); });
        EXPECT_FALSE(device.openImageFile());
        // Cancelling the file dialog fails quietly, without any prompt.
        EXPECT_TRUE(prompts_.empty());
    }
    {
        platform::ScopedFileDialogHandler missing([this](const platform::FileDialogRequest&) {
            return std::optional<QString>(path("missing.img"));
        });
        EXPECT_FALSE(device.openImageFile());
        ASSERT_EQ(prompts_.size(), 1u);
        EXPECT_EQ(prompts_[0].text, "Cannot open file " + path("missing.img"));
        EXPECT_EQ(prompts_[0].icon, platform::PromptIcon::Warning);
    }
    {
        // A folder opens but cannot be read.
        platform::ScopedFileDialogHandler folder([this](const platform::FileDialogRequest&) {
            // The test folder itself is chosen, which can be opened but not read as an image.
            return std::optional<QString>(dir_.path());
        });
        EXPECT_FALSE(device.openImageFile());
    }
    TDevice drive;
    drive.accessKind = TAccessKind::DriveLetter;
    // A device of another access kind returns true without showing the dialog.
    EXPECT_TRUE(drive.openImageFile()) << "only the image entry asks for a file";
}

// Sector 0 is read once with the cache enabled, so reading it again after the second opening shows
// whether cached data from the first image survived.
TEST_F(ScanFixture, OpeningASecondImageClosesTheFirstAndForgetsItsSectors) {
    std::vector<std::uint8_t> a(4096, 'a'), b(4096, 'b');
    auto device = openImage(writeImage("a.img", a.size(), {{0, a}}));
    // Counts this process's open descriptors, so a leaked handle of the first image would raise
    // the count.
    const auto openFiles = [] {
        return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size();
    };
    const auto before = openFiles();
    // Read-ahead and caching are turned on so that the first read really fills the cache.
    device->readAhead = 8;
    device->cacheAllowed = true;
    std::vector<std::uint8_t> sector(512);
    ASSERT_TRUE(readSectors(*device, 0, 1, sector, false));  // now in the cache
    EXPECT_EQ(sector[0], 'a');

    const QString second = writeImage("b.img", b.size(), {{0, b}});
    platform::ScopedFileDialogHandler dialog(
        [&](const platform::FileDialogRequest&) { return std::optional<QString>(second); });
    ASSERT_TRUE(device->openImageFile());
    EXPECT_EQ(openFiles(), before) << "the first image's handle is closed";
    ASSERT_TRUE(readSectors(*device, 0, 1, sector, false));
    EXPECT_EQ(sector[0], 'b');
}

// ---- backup --------------------------------------------------------------------------------

class ImageBackup : public ScanFixture {
protected:
    // SHA-256 of the whole file, used to compare file contents in one value.
    static QByteArray hashOf(const QString& file) {
        return QCryptographicHash::hash(readAll(file), QCryptographicHash::Sha256);
    }
    // The fixed seed 11 gives the same bytes for the same size, so two calls with equal sizes
    // write equal images; the image holds sectors * kSector bytes.
    QString randomImage(const QString& name, std::uint64_t sectors) {
        std::vector<std::uint8_t> bytes(sectors * kSector);
        std::mt19937 random(11);
        for (auto& x : bytes)
            x = static_cast<std::uint8_t>(random());
        return writeImage(name, bytes.size(), {{0, bytes}});
    }
};

// 4100 sectors at 512 bytes each; the whole backup file must equal the fake drive's data.
TEST_F(ImageBackup, ImageOfADeviceEqualsItByteForByte) {
    // A card behind a drive letter: 4100 sectors, written in chunks of 2048, 2048 and 4.
    LdiskioInitialize();
    // Device opens in this test go to the fake namespace while scope is alive.
    platform::FakeDeviceNamespace ns;
    platform::ScopedDeviceNamespace scope(ns);
    platform::FakeDrive card;
    card.data.resize(4100 * kSector);
    std::mt19937 random(3);
    for (auto& x : card.data)
        x = static_cast<std::uint8_t>(random());
    card.geometry = platform::DiskGeometry{4100, platform::kMediaRemovable, 1, 1, 512};
    // A reference to the data as stored in the namespace; card was moved from, so its own buffer
    // can no longer be used for the comparison.
    const auto& data = ns.add("\\\\.\\G:", std::move(card)).data;
    TDevice device;
    device.accessKind = TAccessKind::DriveLetter;
    // Drive numbers count from 1 for A, so G is 7.
    device.driveNumber = 'G' - 'A' + 1;
    device.totalSec = 4100;
    device.bytesPerSector = 512;

    EXPECT_TRUE(device.saveImage(path("backup.img")));
    const QByteArray written = readAll(path("backup.img"));
    EXPECT_TRUE(written == QByteArray(reinterpret_cast<const char*>(data.data()),
                                      static_cast<qsizetype>(data.size())));
    EXPECT_TRUE(prompts_.empty());
    // A successful backup asks nothing and leaves the status dialog hidden.
    EXPECT_FALSE(StatusDialog->Visible());
    LdiskioFinalize();
}

// A backup the user stops (Cancel, or Abort on a read error) says so, leaves a file it was to
// replace as it was and leaves no partial file behind.
struct StopCase {
    const char* name;
    bool cancel;    // else Abort on a bad sector of the second chunk
    bool oldImage;  // a file of the chosen name exists before
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class BackupStopped : public ImageBackup, public ::testing::WithParamInterface<StopCase> {};

// The drive holds 5000 sectors; for the Abort case a bad sector at 3000 lies in the second chunk
// (sectors 2048 to 4095).
TEST_P(BackupStopped, KeepsTheOldImageAndLeavesNoPartialFile) {
    const StopCase& c = GetParam();
    LdiskioInitialize();
    platform::FakeDeviceNamespace ns;
    platform::ScopedDeviceNamespace scope(ns);
    platform::FakeDrive card;
    card.data.assign(5000 * kSector, 0x42);
    card.geometry = platform::DiskGeometry{5000, platform::kMediaRemovable, 1, 1, 512};
    if (!c.cancel)
        card.badOffsets.insert(3000 * kSector);
    ns.add("\\\\.\\G:", std::move(card));
    TDevice device;
    device.accessKind = TAccessKind::DriveLetter;
    device.driveNumber = 'G' - 'A' + 1;
    device.totalSec = 5000;
    device.bytesPerSector = 512;
    // For the Cancel case, the cancel button is clicked from the first event pump during the copy.
    if (c.cancel)
        host_.onPump = [this] {
            if (host_.pumps == 1)
                StatusDialog->CancelBtnClick();
        };

    const QString target = path("backup.img");
    QByteArray before;
    // A 300-sector file already sits at the target, and the overwrite question is answered Yes so
    // that the copy starts.
    if (c.oldImage) {
        before = hashOf(randomImage("backup.img", 300));
        yesNoAnswer_ = platform::PromptResult::Yes;
    }
    prompts_.clear();
    // A stopped backup reports failure.
    EXPECT_FALSE(device.saveImage(target));

    ASSERT_FALSE(prompts_.empty());
    EXPECT_EQ(prompts_.back().text, "Backup cancelled.\n\nNo image was saved as " + target + ".");
    // Hidden and system entries are listed as well, so a leftover temporary file of any name would
    // show up.
    const QStringList expected = c.oldImage ? QStringList{"backup.img"} : QStringList{};
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), expected);
    // The old image must keep its exact contents, not just its name.
    if (c.oldImage) {
        EXPECT_EQ(hashOf(target), before);
    }
    EXPECT_FALSE(StatusDialog->Visible());
    LdiskioFinalize();
}

INSTANTIATE_TEST_SUITE_P(Stops, BackupStopped,
                         ::testing::Values(StopCase{"cancel_over_an_old_image", true, true},
                                           StopCase{"cancel_new_file", true, false},
                                           StopCase{"read_abort_over_an_old_image", false, true},
                                           StopCase{"read_abort_new_file", false, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Links at the chosen name are replaced by the image, never followed; a name that is no file
// (a pipe, a folder) is refused before anything is written.
TEST_F(ImageBackup, LinksAtTheNameAreReplacedAndOtherKindsRefused) {
    // Overwrite questions are answered Yes so that each link target is actually written.
    const QString source = randomImage("source.img", 100);
    auto device = openImage(source);
    yesNoAnswer_ = platform::PromptResult::Yes;
    QDir(dir_.path()).mkdir("elsewhere");
    const QString other = path("elsewhere/other.img");
    ASSERT_TRUE(QFile(other).open(QIODevice::WriteOnly));
    const QByteArray otherBefore = hashOf(other);
    // One link points at an existing file in another folder and the next one at a name that does
    // not exist.
    ASSERT_TRUE(QFile::link(other, path("to-other.img")));
    ASSERT_TRUE(QFile::link(path("elsewhere/missing.img"), path("dangling.img")));
    // Each link must end up as a regular file holding the image, while the file it pointed at
    // keeps its old contents and the missing target is never created.
    for (const char* name : {"to-other.img", "dangling.img"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(device->saveImage(path(name)));
        EXPECT_FALSE(QFileInfo(path(name)).isSymLink());
        EXPECT_EQ(hashOf(path(name)), hashOf(source));
    }
    EXPECT_EQ(hashOf(other), otherBefore);
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere/missing.img")));

    // A named pipe readable and writable only by the owner.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("pipe.img")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.img"));
    for (const char* name : {"pipe.img", "folder.img"}) {
        SCOPED_TRACE(name);
        prompts_.clear();
        EXPECT_FALSE(device->saveImage(path(name)));
        ASSERT_FALSE(prompts_.empty());
        EXPECT_EQ(prompts_.back().text, "Cannot create file " + path(name));
    }
    // The refused folder still exists and is still empty.
    EXPECT_TRUE(QFileInfo(path("folder.img")).isDir());
    EXPECT_EQ(
        QDir(path("folder.img")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList{});
}

// An image whose size is no whole number of sectors: its last sector is read up to the end of
// the file and padded with zeros, scanned like every other, and a backup of it equals it.
struct TailCase {
    // Size of the image in bytes, and the sector count it must report, rounded up.
    const char* name;
    std::uint64_t size;
    std::uint64_t sectors;
};

void PrintTo(const TailCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageTail : public ImageBackup, public ::testing::WithParamInterface<TailCase> {};

TEST_P(ImageTail, IsReadScannedAndBackedUp) {
    const TailCase& c = GetParam();
    std::vector<std::uint8_t> bytes(c.size);
    std::mt19937 random(5);
    // Setting the lowest bit makes every byte nonzero, so zeros read past the end of the file can
    // only be padding.
    for (auto& x : bytes)
        x = static_cast<std::uint8_t>(random() | 1);  // no accidental header
    // A photo header at the start of the last sector, whole or not.
    const std::uint64_t lastStart = (c.sectors - 1) * kSector;
    // The header starts at the last sector's first byte; for the 300-byte case that sector is the
    // whole file.
    std::copy(kJpegHeader.begin(), kJpegHeader.end(), bytes.begin() + static_cast<long>(lastStart));
    const QString image = writeImage("tail.img", bytes.size(), {{0, bytes}});
    auto device = openImage(image);
    ASSERT_EQ(device->totalSec, c.sectors);

    // Filled with 0xAA first, so zeros found after the file's end must have been written by the
    // read.
    std::vector<std::uint8_t> last(kSector, 0xAA);
    ASSERT_TRUE(readSectors(*device, c.sectors - 1, 1, last, false));
    // Bytes of the last sector that exist in the file: for 8*512+300 bytes, 4396 - 4096 = 300.
    const std::size_t inFile = c.size - lastStart;
    EXPECT_TRUE(std::equal(last.begin(), last.begin() + static_cast<long>(inFile),
                           bytes.begin() + static_cast<long>(lastStart)));
    EXPECT_TRUE(std::all_of(last.begin() + static_cast<long>(inFile), last.end(),
                            [](std::uint8_t b) { return b == 0; }));

    // The scan must find exactly one file, in the last sector, even when that sector is only
    // partly in the file.
    device->mountFileSystem();
    device->fullScan(kPhotos);
    ASSERT_EQ(host_.count(), 1u);
    const auto* found = dynamic_cast<const TRawFile*>(host_.files()[0]);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->startSector, c.sectors - 1);

    // The backup matches the image's hash, so the zero padding of the last sector is not written
    // out.
    EXPECT_TRUE(device->saveImage(path("backup.img")));
    EXPECT_EQ(hashOf(path("backup.img")), hashOf(image));
    EXPECT_TRUE(prompts_.empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageTail,
                         ::testing::Values(TailCase{"whole_sectors", 8 * kSector, 8},
                                           TailCase{"part_sector_at_the_end", 8 * kSector + 300, 9},
                                           TailCase{"less_than_a_sector", 300, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

// The image being read must not be overwritten through its own name, a hard link or a symbolic
// link.
TEST_F(ImageBackup, NeverOverwritesTheImageItReads) {
    const QString source = randomImage("source.img", 100);
    const QByteArray before = hashOf(source);
    ASSERT_EQ(::link(QFile::encodeName(source).constData(),
                     QFile::encodeName(path("hardlink.img")).constData()),
              0);
    ASSERT_TRUE(QFile::link(source, path("symlink.img")));
    auto device = openImage(source);
    yesNoAnswer_ = platform::PromptResult::Yes;  // "Overwrite existing file?" would say yes
    // Even with Yes ready, each attempt shows exactly one prompt, the refusal, so the overwrite
    // question is never asked.
    for (const char* target : {"source.img", "hardlink.img", "symlink.img"}) {
        prompts_.clear();
        EXPECT_FALSE(device->saveImage(path(target))) << target;
        ASSERT_EQ(prompts_.size(), 1u) << target;
        EXPECT_TRUE(prompts_[0].text.startsWith("Cannot save the media into")) << target;
        EXPECT_EQ(hashOf(source), before) << target;
    }
}

TEST_F(ImageBackup, ExistingFileIsReplacedOnlyAfterYes) {
    auto device = openImage(randomImage("source.img", 100));
    QFile existing(path("old.img"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    // The old file is 200 sectors, twice the source image, so writing over it without truncating
    // would leave its tail and change the hash.
    existing.write(QByteArray(200 * 512, 'x'));
    existing.close();

    yesNoAnswer_ = platform::PromptResult::No;
    // Answering No keeps the old file at its full size.
    EXPECT_FALSE(device->saveImage(path("old.img")));
    ASSERT_EQ(prompts_.size(), 1u);
    EXPECT_EQ(prompts_[0].text, "Overwrite existing file " + path("old.img") + " ?");
    EXPECT_EQ(QFileInfo(path("old.img")).size(), 200 * 512);

    yesNoAnswer_ = platform::PromptResult::Yes;
    // After Yes the file holds exactly the 100-sector source.
    EXPECT_TRUE(device->saveImage(path("old.img")));
    EXPECT_EQ(hashOf(path("old.img")), hashOf(path("source.img"))) << "replaced, not appended";
}

}  // namespace
