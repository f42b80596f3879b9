// The scan window end to end, offscreen, on card images made by real tools: photos, videos,
// sounds and documents come back into the destination folder byte-exact, with thumbnails, and
// the recovery program's scan of the same image recovers the same number of files of each
// type. Cancel, an unreadable device, a destination that cannot be made or that lies on the
// scanned medium.

#include "support/MacAppFixture.h"

#include "carving/filsigdb.h"
#include "mac/app/MainController.h"
#include "mac/app/MainWindow.h"
#include "mac/app/OptionsController.h"
#include "mac/engine/GStorageDevice.h"
#include "mac/engine/ScanLoop.h"
#include "pictures/JpegLoader.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/Prompt.h"
#include "platform/desktop/UserDefaults.h"
#include "platform/devices/MediumIdentity.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/DeviceReads.h"
#include "recovery/engine/HeadlessScanHost.h"
#include "recovery/engine/RetryQuestion.h"
#include "recovery/engine/devices.h"
#include "support/CardImages.h"
#include "support/FakeFuseDaemon.h"
#include "support/ScanBombJpeg.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

#include <sys/sysmacros.h>

namespace {

using Counts = std::map<QString, int>;

const QStringList kSounds = {"WAV", "MP3", "DSS", "MSV"};

QString countsText(const Counts& counts) {
    QStringList parts;
    for (const auto& [type, n] : counts)
        parts << QStringLiteral("%1 %2").arg(type).arg(n);
    return parts.join(", ");
}

// Files recovered by the recovery program's own scan of the image (headless, as its results
// window runs it), counted by type.
Counts recoveryProgramCounts(const QString& image, ScanMode mode, const QString& work) {
    DeviceReadsInitialize();
    HeadlessScanHost host;
    ScopedScanHost scope(host);
    platform::ScopedPromptHandler prompts([](const platform::PromptRequest& r) {
        return r.buttons == platform::PromptButtons::YesNo ? platform::PromptResult::No
                                                           : platform::PromptResult::Ok;
    });
    ScopedRetryQuestionHandler retries(
        [](const std::string&, const std::string&) { return TRetryChoice::Ignore; });
    platform::ScopedFileDialogHandler dialogs(
        [&image](const platform::FileDialogRequest&) { return std::optional<QString>(image); });
    TFileSigDataBase db;
    if (mode == ScanMode::RecoverFiles) {
        db.fileName = buildBin() + "/filsigdm.dat";
        EXPECT_TRUE(db.reload());
        db.buildIndex();
        host.setFileSigDb(&db);
    }
    Counts counts;
    {
        TDevice device;
        device.accessKind = TAccessKind::ImageFile;
        device.driveNumber = -1;
        device.mediaKind = TMediaKind::Removable;
        device.bytesPerSector = 512;
        device.name = image;
        EXPECT_TRUE(device.openImageFile());
        EXPECT_TRUE(QDir().mkpath(work));
        device.mountFileSystem();
        device.fullScan(static_cast<int>(mode));
        device.recoverFiles(host.files(), work + "/", static_cast<int>(mode));
        for (const TCustomFile* f : host.files())
            if (f->copyFailure.isEmpty() && QFileInfo::exists(work + "/" + f->name))
                ++counts[QFileInfo(f->name).suffix()];
    }
    host.clear();
    DeviceReadsInitialize();
    return counts;
}

class ScanWindow : public MacApp {
protected:
    ScanWindow() {
        control = start();
        scan = std::make_unique<MainController>(control.get());
        destination = work.filePath("Recovered");
        control->getOptionsController()->setDestination(destination);
        log.clear();
        alerts.clear();
    }

    void useDevice(const QString& image) {
        auto device = std::make_shared<mac::GStorageDevice>();
        device->setName("CARD");
        device->setFilePath(image.toStdString());
        device->setBytesPerSector(512);
        device->setTotalSec(static_cast<std::uint64_t>(QFileInfo(image).size()) / 512);
        control->setCurrDevice(device);
    }

    // Scans the image into a fresh destination folder; the files recovered.
    QStringList scanImage(const QString& image, std::int32_t scanType) {
        QDir(destination).removeRecursively();
        useDevice(image);
        control->setScanType(scanType);
        scan->show();
        scan->StartScan();
        return scan->fileList();
    }

    Counts macCounts(const QString& image, std::int32_t scanType) {
        Counts counts;
        for (const QString& f : scanImage(image, scanType))
            ++counts[QFileInfo(f).suffix()];
        return counts;
    }

    QString writeImage(const QString& name, const std::vector<std::uint8_t>& bytes) {
        QFile f(work.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return f.fileName();
    }

    bool finishedFlag() const {
        return platform::UserDefaults(defaultsFile()).boolForKey("DidFinishScanning") == true;
    }

    QTemporaryDir work;
    std::unique_ptr<KEPController> control;
    std::unique_ptr<MainController> scan;
    QString destination;
};

TEST_F(ScanWindow, PhotosOfAFatCardComeBackWholeWithThumbnails) {
    if (const QString missing = testsupport::missingFatCardTool(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const testsupport::BuiltFixture card = testsupport::fatCardImage();
    ASSERT_TRUE(card.error.isEmpty()) << card.error.toStdString();

    const QStringList files = scanImage(card.file("card.img"), kScanPhotos);
    ASSERT_EQ(files.size(), static_cast<qsizetype>(std::size(testsupport::cardimages::kSides)));
    // Every photo, kept or deleted, is the start of one recovered file.
    for (std::size_t i = 0; i < std::size(testsupport::cardimages::kSides); ++i) {
        const QByteArray original =
            testsupport::cardimages::fileBytes(card.file(QStringLiteral("P%1.JPG").arg(i)));
        int holding = 0;
        for (const QString& f : files)
            holding += testsupport::cardimages::fileBytes(f).startsWith(original) ? 1 : 0;
        EXPECT_EQ(holding, 1) << "P" << i << ".JPG";
    }
    EXPECT_EQ(QFileInfo(files.first()).fileName(), "file001.JPG");
    EXPECT_EQ(QFileInfo(files.first()).absolutePath(), destination);

    const MainWindow* w = scan->window();
    ASSERT_EQ(w->oMatrix->count(), files.size());
    for (int i = 0; i < w->oMatrix->count(); ++i) {
        EXPECT_FALSE(w->oMatrix->item(i)->icon().isNull()) << i;
        EXPECT_EQ(w->oMatrix->item(i)->text(), QFileInfo(files[i]).fileName());
        // Laid out as a whole cell.
        EXPECT_EQ(w->oMatrix->visualItemRect(w->oMatrix->item(i)).size(),
                  QSize(MainWindow::kCellWidth, MainWindow::kCellHeight))
            << i;
    }
    EXPECT_EQ(w->oFilesRecovered->text(), "8");
    EXPECT_EQ(w->oErrors->text(), "0");
    EXPECT_EQ(w->oCurrSec->text(), QString::number(QFileInfo(card.file("card.img")).size() / 512));
    EXPECT_TRUE(w->oRescan->isEnabled());
    EXPECT_FALSE(w->oCancelScan->isEnabled());
    ASSERT_EQ(alertTitles(), QStringList{"Scan Completed"});
    EXPECT_TRUE(alerts[0].message.contains("8  images were found and recovered"))
        << alerts[0].message.toStdString();
    EXPECT_EQ(alerts[0].style, AlertStyle::Informational);
    EXPECT_TRUE(finishedFlag());
    EXPECT_TRUE(log.contains("Scan completed normally"));

    const QString folder = QStringLiteral(TEMBRIX_BINARY_DIR "/mac-screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    scan->window()->resize(640, 520);
    QCoreApplication::processEvents();
    EXPECT_TRUE(scan->window()->grab().save(folder + "/mac-scan.png"));

    // The same scan in German (the windows are translated when the program starts).
    useGerman();
    scan.reset();
    control = start();
    scan = std::make_unique<MainController>(control.get());
    control->getOptionsController()->setDestination(destination);
    alerts.clear();
    EXPECT_EQ(scanImage(card.file("card.img"), kScanPhotos).size(), files.size());
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(QRegularExpression("^[0-9]+,[0-9][0-9] MB$")
                    .match(scan->window()->oTotalSize->text())
                    .hasMatch())
        << scan->window()->oTotalSize->text().toStdString();
    scan->window()->resize(640, 520);
    QCoreApplication::processEvents();
    EXPECT_TRUE(scan->window()->grab().save(folder + "/mac-scan-de.png"));
}

// The cards and what each is scanned for. Pictures are compared between the photo scans,
// videos between the video scans, sounds between the recovery program's photo scan and the
// Mac program's video scan (where each program looks for them), files between the file scans.
struct Card {
    const char* what;
    std::function<QString(const QString& dir, std::vector<QByteArray>& originals)> make;
    bool files;                        // compare file scans (else photo and video scans)
    std::set<std::size_t> exact = {};  // originals that come back exactly (finished photos)
};

void PrintTo(const Card& c, std::ostream* os) {
    *os << c.what;
}

class SameAsTheRecoveryProgram : public ScanWindow, public ::testing::WithParamInterface<Card> {};

TEST_P(SameAsTheRecoveryProgram, CountsPerTypeAreEqualAndCopiesWhole) {
    std::vector<QByteArray> originals;
    const QString image = GetParam().make(work.path(), originals);
    if (image.startsWith("skip:"))
        GTEST_SKIP() << image.mid(5).toStdString();
    ASSERT_FALSE(image.startsWith("error:")) << image.toStdString();

    // Each original is the start of a recovered file, or (when finishing finds its end) the
    // whole of one.
    std::vector<int> holding(originals.size(), 0);
    std::vector<int> exact(originals.size(), 0);
    Counts recovered;
    const auto macScan = [&](std::int32_t type) {
        for (const QString& f : scanImage(image, type)) {
            ++recovered[QFileInfo(f).suffix()];
            const QByteArray bytes = testsupport::cardimages::fileBytes(f);
            for (std::size_t i = 0; i < originals.size(); ++i) {
                holding[i] += bytes.startsWith(originals[i]) ? 1 : 0;
                exact[i] += bytes == originals[i] ? 1 : 0;
            }
        }
    };
    Counts expected;
    if (GetParam().files) {
        expected = recoveryProgramCounts(image, ScanMode::RecoverFiles, work.filePath("r-files"));
        macScan(kScanFiles);
    } else {
        expected = recoveryProgramCounts(image, ScanMode::RecoverPhotos, work.filePath("r-photos"));
        for (const auto& [type, n] :
             recoveryProgramCounts(image, ScanMode::RecoverVideos, work.filePath("r-videos")))
            expected[type] += n;
        macScan(kScanPhotos);
        macScan(kScanVideos);
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(recovered, expected) << "Mac: " << countsText(recovered).toStdString()
                                   << "; recovery program: " << countsText(expected).toStdString();
    for (std::size_t i = 0; i < originals.size(); ++i) {
        EXPECT_EQ(holding[i], 1) << "original " << i;
        if (GetParam().exact.count(i)) {
            EXPECT_EQ(exact[i], 1) << "original " << i << " is not cut to its size";
        }
    }
}

QString makeCard(const QString& dir, const QString& name, const testsupport::BuiltFixture& built,
                 const QStringList& files, std::vector<QByteArray>& originals, bool emptyGaps) {
    if (built.missing)
        return "skip:" + built.error;
    if (!built.error.isEmpty())
        return "error:" + built.error;
    for (const QString& f : files) {
        originals.push_back(testsupport::cardimages::fileBytes(built.file(f)));
        if (originals.back().isEmpty())
            return "error: empty " + f;
    }
    const testsupport::CardLayout layout = emptyGaps
                                               ? testsupport::layOutCardWithEmptyGaps(originals)
                                               : testsupport::layOutCard(originals);
    QFile out(dir + "/" + name);
    if (!out.open(QIODevice::WriteOnly))
        return "error: cannot write " + out.fileName();
    out.write(reinterpret_cast<const char*>(layout.bytes.data()),
              static_cast<qint64>(layout.bytes.size()));
    return out.fileName();
}

INSTANTIATE_TEST_SUITE_P(
    Cards, SameAsTheRecoveryProgram,
    ::testing::Values(
        Card{"FatCardOfPhotos",
             [](const QString&, std::vector<QByteArray>& originals) -> QString {
                 if (const QString missing = testsupport::missingFatCardTool(); !missing.isEmpty())
                     return "skip:" + missing;
                 const testsupport::BuiltFixture card = testsupport::fatCardImage();
                 if (!card.error.isEmpty())
                     return "error:" + card.error;
                 for (std::size_t i = 0; i < std::size(testsupport::cardimages::kSides); ++i)
                     originals.push_back(testsupport::cardimages::fileBytes(
                         card.file(QStringLiteral("P%1.JPG").arg(i))));
                 return card.file("card.img");
             },
             false},
        Card{"CameraPhotosWithForeignSectors",
             [](const QString& dir, std::vector<QByteArray>& originals) {
                 return makeCard(dir, "photos.img", testsupport::cameraPhotoFiles(),
                                 {"a.tif", "b.tif", "c.jpg"}, originals, false);
             },
             false,
             {0, 1}},
        Card{"VideosAndSounds",
             [](const QString& dir, std::vector<QByteArray>& originals) {
                 const QStringList quiet = {"-loglevel", "error", "-y"};
                 const testsupport::BuiltFixture built = testsupport::toolFixture(
                     "mac-videos",
                     {QStringList{"ffmpeg"} + quiet +
                          QStringList{"-f", "lavfi", "-i", "testsrc=duration=1:size=96x64:rate=8",
                                      "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "mjpeg",
                                      "-c:a", "libmp3lame", "-shortest", "{dir}/v.avi"},
                      QStringList{"ffmpeg"} + quiet +
                          QStringList{"-f", "lavfi", "-i", "testsrc=duration=1:size=96x64:rate=25",
                                      "-f", "lavfi", "-i", "sine=duration=1", "-c:v", "mpeg1video",
                                      "-c:a", "mp2", "-shortest", "-f", "mpeg", "{dir}/v.mpg"},
                      QStringList{"ffmpeg"} + quiet +
                          QStringList{"-f", "lavfi", "-i", "sine=duration=1", "{dir}/s.wav"},
                      QStringList{"ffmpeg"} + quiet +
                          QStringList{"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "libmp3lame",
                                      "-id3v2_version", "3", "-metadata", "title=Card",
                                      "{dir}/s.mp3"}});
                 return makeCard(dir, "videos.img", built, {"v.avi", "v.mpg", "s.wav", "s.mp3"},
                                 originals, false);
             },
             false},
        Card{"CompoundDocuments",
             [](const QString& dir, std::vector<QByteArray>& originals) {
                 return makeCard(dir, "docs.img",
                                 testsupport::compoundDocuments({"WordDocument", "Workbook"}),
                                 {"doc0.ole", "doc1.ole"}, originals, true);
             },
             true}),
    [](const auto& p) { return std::string(p.param.what); });

// Cancel, closing the window and quitting during a scan all end it after the current run with
// the "Scan Cancelled" alert; the files found so far stay.
TEST_F(ScanWindow, CancelEndsTheScanAfterTheCurrentRun) {
    struct Case {
        const char* what;
        std::function<void(MainController&)> press;
    };
    const Case cases[] = {
        {"Cancel", [](MainController& s) { s.window()->oCancelScan->click(); }},
        {"CloseWindow", [](MainController& s) { EXPECT_FALSE(s.window()->close()); }},
        {"Quit", [](MainController& s) { EXPECT_FALSE(s.applicationShouldTerminate()); }},
    };
    std::vector<std::uint8_t> bytes(4000 * 512, 0);
    for (std::size_t s = 0; s < 4000; s += 100)
        std::copy_n("\xFF\xD8\xFF\xE0", 4, bytes.begin() + static_cast<std::ptrdiff_t>(s * 512));
    const QString image = writeImage("card.img", bytes);
    control->getOptionsController()->setSecAtOnce(100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        bool pressed = false;
        ScopedMacLogSink pressAtFirstFile([&](const QString& line) {
            log << line;
            if (!pressed && line.contains("new file detected")) {
                pressed = true;
                QTimer::singleShot(0, [&] { c.press(*scan); });
            }
        });
        const QStringList files = scanImage(image, kScanPhotos);
        ASSERT_EQ(alertTitles(), QStringList{"Scan Cancelled"});
        EXPECT_EQ(alerts[0].style, AlertStyle::Informational);
        EXPECT_FALSE(files.isEmpty());
        EXPECT_LT(files.size(), 40);
        for (const QString& f : files)
            EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
        EXPECT_LT(scan->window()->oCurrSec->text().toInt(), 4000);
        EXPECT_FALSE(scan->scanning());
        EXPECT_TRUE(finishedFlag());
        EXPECT_TRUE(scan->window()->oRescan->isEnabled());
    }
}

TEST_F(ScanWindow, AnUnreadableDeviceOrAFolderThatCannotBeMadeEndsWithItsAlert) {
    const QString image = writeImage("card.img", std::vector<std::uint8_t>(100 * 512, 0));
    struct Case {
        const char* what;
        QString device;
        QString folder;
        QString alert;
        std::optional<bool> finished;  // the crash guard's flag afterwards
    };
    QFile plain(work.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const Case cases[] = {
        {"DeviceGone", work.filePath("gone.img"), destination, "Error reading media", true},
        {"FolderUnderAFile", image, work.filePath("plain/Recovered"),
         "Error creating destination folder", std::nullopt},
        {"NoFolder", image, QString(), "Error creating destination folder", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        QFile::remove(defaultsFile());
        control->getOptionsController()->setDestination(c.folder);
        useDevice(c.device);
        control->setScanType(kScanPhotos);
        scan->show();
        scan->StartScan();
        EXPECT_EQ(alertTitles(), QStringList{c.alert});
        EXPECT_EQ(platform::UserDefaults(defaultsFile()).boolForKey("DidFinishScanning"),
                  c.finished);
        EXPECT_FALSE(scan->scanning());
        EXPECT_TRUE(scan->fileList().isEmpty());
    }
}

// A device whose reads fail with an exception in the middle of the scan.
class ThrowingDevice : public mac::GStorageDevice {
public:
    std::uint32_t readSectors(std::span<std::uint8_t> buffer, std::uint64_t first,
                              std::uint32_t count) override {
        if (first >= 200)
            throw std::runtime_error("the reader went away");
        return mac::GStorageDevice::readSectors(buffer, first, count);
    }
};

// An exception in the loop is shown (in English), the open file is left unfinished, no result
// alert counts files, and the scan ends as any scan does.
TEST_F(ScanWindow, AnExceptionInTheLoopIsShownAndEndsTheScan) {
    std::vector<std::uint8_t> bytes(1000 * 512, 0);
    std::copy_n("\xFF\xD8\xFF\xE0", 4, bytes.begin());
    const QString image = writeImage("card.img", bytes);
    auto device = std::make_shared<ThrowingDevice>();
    device->setName("CARD");
    device->setFilePath(image.toStdString());
    device->setBytesPerSector(512);
    device->setTotalSec(1000);
    control->setCurrDevice(device);
    control->setScanType(kScanPhotos);
    control->getOptionsController()->setSecAtOnce(64);
    scan->show();
    scan->StartScan();
    ASSERT_EQ(alertTitles(), QStringList{"Exception during Scanning: std::runtime_error"});
    EXPECT_EQ(alerts[0].message, "Reason: the reader went away");
    EXPECT_TRUE(
        log.contains("Exception during Scanning! std::runtime_error Reason: the reader "
                     "went away"));
    EXPECT_FALSE(scan->scanning());
    EXPECT_TRUE(finishedFlag());
    EXPECT_TRUE(scan->window()->oRescan->isEnabled());
    EXPECT_EQ(scan->fileList().size(), 1);
    EXPECT_LT(QFileInfo(scan->fileList().first()).size(), 200 * 512) << "left as it was";
}

// Hostile cards of a few bytes each: a TIFF whose strip entry claims 0xFFFFFFFF values, a
// progressive JPEG of more scans than the picture loader allows, and a card of hundreds of tiny
// photos. Each scan ends with its result; the window holds a picture for the newest photos only.
TEST_F(ScanWindow, HostileCardsEndWithTheirResult) {
    // A 62-byte TIFF header: one directory whose strip offsets are 0xFFFFFFFF values of an
    // unknown type.
    std::vector<std::uint8_t> tiff(64 * 512, 0);
    const std::uint8_t header[] = {'I',  'I',  42, 0, 8,    0,    0,    0,    2,  0,        //
                                   0x11, 0x01, 0,  0, 0xFF, 0xFF, 0xFF, 0xFF, 0,  0, 0, 0,  //
                                   0x17, 0x01, 4,  0, 1,    0,    0,    0,    40, 0, 0, 0,  //
                                   0,    0,    0,  0};
    std::copy(std::begin(header), std::end(header), tiff.begin());
    QStringList files = scanImage(writeImage("tiff.img", tiff), kScanPhotos);
    EXPECT_EQ(alertTitles(), QStringList{"Scan Completed"});
    ASSERT_EQ(files.size(), 1);
    // The finishing lines go to the program's log.
    EXPECT_TRUE(log.contains("openTIFF start")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("finishFile end"));

    // The picture loader's scan limit holds for thumbnails: one scan more gives no picture.
    for (const int scans : {kMaxJpegScans, kMaxJpegScans + 1}) {
        SCOPED_TRACE(scans);
        alerts.clear();
        log.clear();
        // With a JFIF segment after the start marker, as cameras write it.
        QByteArray jpeg = testsupport::scanBombJpeg(scans);
        jpeg.insert(2, QByteArray("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01"
                                  "\x00\x00",
                                  18));
        std::vector<std::uint8_t> card(jpeg.begin(), jpeg.end());
        card.resize((card.size() / 512 + 64) * 512);
        files = scanImage(writeImage("bomb.img", card), kScanPhotos);
        EXPECT_EQ(alertTitles(), QStringList{"Scan Completed"});
        ASSERT_EQ(files.size(), 1);
        const bool refused = log.filter("more than 300 JPEG scans").size() == 1;
        EXPECT_EQ(refused, scans > kMaxJpegScans);
        const QListWidgetItem* cell = scan->window()->oMatrix->item(0);
        ASSERT_NE(cell, nullptr);
        if (!refused) {
            EXPECT_FALSE(cell->icon().isNull());
        }
    }

    // A photo of 1.4 KB claiming 30,000 x 30,000 pixels: the loader refuses the 2.7 GB of
    // working memory it would need, the cell shows the type's icon.
    {
        alerts.clear();
        log.clear();
        QByteArray jpeg = testsupport::hugeProgressiveJpeg(30000, 30000);
        jpeg.insert(2, QByteArray("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01"
                                  "\x00\x00",
                                  18));
        std::vector<std::uint8_t> card(jpeg.begin(), jpeg.end());
        card.resize((card.size() / 512 + 64) * 512);
        files = scanImage(writeImage("huge.img", card), kScanPhotos);
        EXPECT_EQ(alertTitles(), QStringList{"Scan Completed"});
        ASSERT_EQ(files.size(), 1);
        EXPECT_TRUE(log.contains("No thumbnail for " + files[0] +
                                 ": the picture needs more than 1024 MB of working memory"))
            << log.join('\n').toStdString();
        const QListWidgetItem* cell = scan->window()->oMatrix->item(0);
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(cell->icon().isNull());
    }

    // Hundreds of tiny photos: the newest keep their pictures, older ones share their type's
    // icon.
    QImage picture(8, 8, QImage::Format_Grayscale8);
    picture.fill(128);
    QByteArray small;
    {
        QBuffer buffer(&small);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPG"));
    }
    ASSERT_LE(small.size(), 1024);
    const std::size_t photos = MainController::kMaxThumbnailPictures + 40;
    std::vector<std::uint8_t> many((photos * 2 + 64) * 512, 0);
    for (std::size_t i = 0; i < photos; ++i)
        std::copy(small.begin(), small.end(), many.begin() + static_cast<std::ptrdiff_t>(i * 1024));
    alerts.clear();
    files = scanImage(writeImage("many.img", many), kScanPhotos);
    EXPECT_EQ(alertTitles(), QStringList{"Scan Completed"});
    ASSERT_EQ(files.size(), static_cast<qsizetype>(photos));
    const QListWidget* matrix = scan->window()->oMatrix;
    ASSERT_EQ(matrix->count(), files.size());
    std::set<qint64> pictures;
    for (int i = 0; i < matrix->count(); ++i)
        if (!matrix->item(i)->icon().isNull())
            pictures.insert(matrix->item(i)->icon().cacheKey());
    // The kept pictures and at most one shared icon of the type.
    EXPECT_GE(pictures.size(), MainController::kMaxThumbnailPictures);
    EXPECT_LE(pictures.size(), MainController::kMaxThumbnailPictures + 1);
    EXPECT_FALSE(matrix->item(matrix->count() - 1)->icon().isNull());
}

// The destination check (seconds where FUSE daemons are slow to answer) runs on a thread of its
// own: the window's events are handled meanwhile, and Cancel pressed then ends the start before
// anything is opened.
TEST_F(ScanWindow, TheDestinationIsCheckedBesideALiveWindow) {
    std::vector<std::uint8_t> bytes(200 * 512, 0);
    std::copy_n("\xFF\xD8\xFF\xE0", 4, bytes.begin());
    useDevice(writeImage("card.img", bytes));
    control->setScanType(kScanPhotos);
    std::promise<void> windowTurn;
    const std::shared_future<void> turned = windowTurn.get_future().share();
    std::vector<std::thread::id> checkedOn;
    std::atomic<bool> cancelWhileChecking = false;
    scan->setDestinationCheck([&](const TMediumIdentity& medium, const QString& folder) {
        checkedOn.push_back(std::this_thread::get_id());
        // A guard against a hung test, not a speed check.
        EXPECT_EQ(turned.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        if (cancelWhileChecking)
            QMetaObject::invokeMethod(
                scan->window()->oCancelScan, [this] { scan->window()->oCancelScan->click(); },
                Qt::QueuedConnection);
        return FolderOnMedium(medium, folder);
    });
    QTimer::singleShot(0, [&windowTurn] { windowTurn.set_value(); });
    scan->show();
    scan->StartScan();
    EXPECT_EQ(alertTitles(), QStringList{"Scan Completed"});
    ASSERT_EQ(checkedOn.size(), 2u);
    for (const std::thread::id id : checkedOn)
        EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_EQ(scan->fileList().size(), 1);

    alerts.clear();
    log.clear();
    cancelWhileChecking = true;
    scan->StartScan();
    EXPECT_TRUE(alerts.empty()) << alertTitles().join(", ").toStdString();
    EXPECT_TRUE(log.contains("Scan was canceled by user"));
    EXPECT_FALSE(log.contains("Opening device..."));
    EXPECT_TRUE(scan->fileList().isEmpty());
    EXPECT_FALSE(scan->scanning());
    EXPECT_TRUE(scan->window()->oRescan->isEnabled());
    EXPECT_FALSE(scan->window()->oCancelScan->isEnabled());
}

// A picture is made on a thread of its own: the window's events are handled meanwhile, and
// Cancel pressed then stops the picture and the scan.
TEST_F(ScanWindow, ThumbnailsAreMadeBesideALiveWindowAndCancelStopsThem) {
    std::vector<std::uint8_t> bytes(400 * 512, 0);
    for (std::size_t s = 0; s < 400; s += 100)
        std::copy_n("\xFF\xD8\xFF\xE0", 4, bytes.begin() + static_cast<std::ptrdiff_t>(s * 512));
    const QString image = writeImage("card.img", bytes);
    control->getOptionsController()->setSecAtOnce(100);
    std::vector<std::thread::id> madeOn;
    bool stopSeen = false;
    scan->setThumbnailMaker(
        [&](const QString&, QSize, const std::function<bool()>& stop, QString& why) -> QImage {
            madeOn.push_back(std::this_thread::get_id());
            if (madeOn.size() > 1)
                return {};
            QMetaObject::invokeMethod(
                scan->window()->oCancelScan, [this] { scan->window()->oCancelScan->click(); },
                Qt::QueuedConnection);
            // A guard against a hung test, not a speed check.
            const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!stop() && std::chrono::steady_clock::now() < guard)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopSeen = stop();
            why = "stopped";
            return {};
        });
    const QStringList files = scanImage(image, kScanPhotos);
    EXPECT_EQ(alertTitles(), QStringList{"Scan Cancelled"});
    EXPECT_TRUE(stopSeen);
    ASSERT_FALSE(madeOn.empty());
    for (const std::thread::id id : madeOn)
        EXPECT_NE(id, std::this_thread::get_id());
    ASSERT_GE(files.size(), 1);
    EXPECT_LT(files.size(), 4);
    EXPECT_TRUE(log.contains("No thumbnail for " + files[0] + ": stopped"));
    EXPECT_FALSE(scan->window()->oMatrix->item(0)->icon().isNull()) << "the type's icon";
    EXPECT_FALSE(scan->scanning());
}

// A destination on the file system the scanned image holds (its mount names the image as its
// source) is refused before anything is made or read: not even the folder is created.
TEST_F(ScanWindow, TheDestinationMayNotLieOnTheScannedMedium) {
    std::vector<std::uint8_t> bytes(200 * 512, 0);
    std::copy_n("\xFF\xD8\xFF\xE0", 4, bytes.begin());
    const QString image = writeImage("card.img", bytes);
    const QString mounted = work.filePath("mounted");
    ASSERT_TRUE(QDir().mkpath(mounted));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(mounted).constData(), &info), 0);
    const QString proc = work.filePath("proc");
    ASSERT_TRUE(QDir().mkpath(proc + "/self"));
    QFile mountinfo(proc + "/self/mountinfo");
    ASSERT_TRUE(mountinfo.open(QIODevice::WriteOnly));
    // A FUSE daemon (pid 4242) serves the image on the folder: it holds the image open and its
    // /dev/fuse connection is the folder's mount.
    const QString table = QStringLiteral("45 27 %1:%2 / %3 rw - fuse.fusefat fusefat rw\n")
                              .arg(major(info.st_dev))
                              .arg(minor(info.st_dev))
                              .arg(mounted);
    mountinfo.write(table.toUtf8());
    mountinfo.close();
    ASSERT_TRUE(
        testsupport::writeFakeFuseDaemon(proc, 4242, image, table,
                                         QStringLiteral("fuse_connection:\t%1\n")
                                             .arg(testsupport::kernelFuseConnection(info.st_dev))));
    control->getOptionsController()->setDestination(mounted + "/Recovered");
    useDevice(image);
    control->setScanType(kScanPhotos);
    scan->show();
    {
        const ScopedSystemRoots roots({proc, work.filePath("sys")});
        scan->StartScan();
    }
    EXPECT_EQ(alertTitles(), QStringList{"Destination folder on the scanned media"});
    EXPECT_FALSE(QFileInfo::exists(mounted + "/Recovered"));
    EXPECT_TRUE(scan->fileList().isEmpty());
    EXPECT_FALSE(log.contains("Opening device..."));
    EXPECT_FALSE(platform::UserDefaults(defaultsFile()).hasObject("DidFinishScanning"));

    // The same image with the destination beside it scans.
    alerts.clear();
    control->getOptionsController()->setDestination(destination);
    scan->StartScan();
    EXPECT_EQ(alertTitles(), QStringList{"Scan Completed"});
    EXPECT_EQ(scan->fileList().size(), 1);
}

}  // namespace
