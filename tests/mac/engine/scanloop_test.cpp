// The scan loop on an in-memory medium: runs and look-ahead (every sector examined once, files
// cut at the next start and padded), read retries, the size cap, unique names that never write
// through an existing name, checked writes, and the dispatch of video and file scans.

#include "mac/engine/ScanLoop.h"

#include "carving/filsigdb.h"
#include "carving/imagedet.h"
#include "mac/engine/GCustomDevice.h"
#include "mac/engine/GStorageDevice.h"
#include "mac/engine/Lang.h"
#include "mac/engine/MPEGDet.h"
#include "mac/engine/MacDetection.h"
#include "mac/engine/MacLog.h"
#include "support/CanonRawFar.h"
#include "support/ClaimedLengthCards.h"
#include "support/FileEndCards.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <set>
#include <string_view>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t kSector = 512;
const std::vector<std::uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0};

// A medium in memory: sectors that fail to read, at most maxPerRead sectors per read, and
// every read asked for.
class MemoryDevice : public mac::GCustomDevice {
public:
    explicit MemoryDevice(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
        setBytesPerSector(kSector);
        setTotalSec(bytes_.size() / kSector);
    }
    std::uint32_t readSectors(std::span<std::uint8_t> buffer, std::uint64_t first,
                              std::uint32_t count) override {
        reads.emplace_back(first, count);
        for (std::uint64_t s = first; s < first + count; ++s)
            if (bad.count(s) != 0)
                return 0;
        const std::uint64_t n =
            std::min<std::uint64_t>({count, maxPerRead, totalSec() - std::min(first, totalSec())});
        EXPECT_GE(buffer.size(), n * kSector);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(first * kSector), n * kSector,
                    buffer.begin());
        return static_cast<std::uint32_t>(n);
    }

    std::vector<std::pair<std::uint64_t, std::uint32_t>> reads;
    std::set<std::uint64_t> bad;
    std::uint64_t maxPerRead = UINT64_MAX;

private:
    std::vector<std::uint8_t> bytes_;
};

// Random sectors whose first byte starts no known type, with JPEG starts at the given sectors.
std::vector<std::uint8_t> medium(std::uint64_t sectors, const std::vector<std::uint64_t>& starts) {
    std::vector<std::uint8_t> bytes(sectors * kSector);
    std::mt19937 random(5);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    for (std::uint64_t s = 0; s < sectors; ++s)
        bytes[s * kSector] = 0x5A;
    for (std::uint64_t s : starts)
        std::copy(kJpeg.begin(), kJpeg.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(s * kSector));
    return bytes;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray slice(const std::vector<std::uint8_t>& bytes, std::uint64_t from, std::uint64_t to) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data() + from * kSector),
                      static_cast<qsizetype>((to - from) * kSector));
}

// What a recovered file of the medium from sector `from` up to `to` holds: the sectors,
// padded with zeros to 8192 bytes.
QByteArray expectedFile(const std::vector<std::uint8_t>& bytes, std::uint64_t from,
                        std::uint64_t to) {
    QByteArray file = slice(bytes, from, to);
    if (file.size() < ScanLoop::kMinFileSize)
        file.append(QByteArray(ScanLoop::kMinFileSize - file.size(), '\0'));
    return file;
}

class Scan : public ::testing::Test {
protected:
    Scan() : imgdet({}, MacImageDetectionRules()), db(MacSignatureDatabaseRules()) {
        settings.destination = dir.path();
    }

    // Runs the scan to its end; the recovered count.
    int run(mac::GCustomDevice& device) {
        ScanEvents events;
        events.firstReadError = [this] { ++readErrorAlerts; };
        events.errorsChanged = [this](int n) { shownErrors = n; };
        events.fileFinished = [this](int index, bool content) {
            finished.emplace_back(index, content);
        };
        events.firstWriteError = [this](const QString& path, const QString& reason, bool cut) {
            writeErrors.emplace_back(path, reason);
            writeErrorCut = cut;
        };
        ScanLoop loop(device, {db, imgdet, mpegdet}, settings, std::move(events));
        int steps = 0;
        while (loop.step())
            ++steps;
        EXPECT_TRUE(loop.done());
        loop.finishScan();
        files = loop.fileList();
        errors = loop.errors();
        writeFailures = loop.writeFailures();
        cutFiles = loop.cutFiles();
        return loop.recovered();
    }

    QTemporaryDir dir;
    TImageDetection imgdet;
    TFileSigDataBase db;
    MPEGDet mpegdet;
    ScanSettings settings;
    ScopedMacLogSink quiet{[](const QString&) {}};

    QStringList files;
    int errors = 0;
    int writeFailures = 0;
    int cutFiles = 0;
    bool writeErrorCut = false;
    int readErrorAlerts = 0;
    int shownErrors = 0;
    std::vector<std::pair<int, bool>> finished;
    std::vector<std::pair<QString, QString>> writeErrors;
};

struct RunCase {
    const char* what;
    std::uint64_t sectors;
    std::uint32_t perRun;
    std::uint64_t maxPerRead;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> reads;  // empty: not checked
};

void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.what;
}

class Runs : public Scan, public ::testing::WithParamInterface<RunCase> {};

// Files start at the first sector, around the end of the look-ahead and at the last sector:
// each is found at its start and holds the sectors up to the next one.
TEST_P(Runs, EverySectorIsExaminedOnceAndFilesEndAtTheNextStart) {
    const RunCase& c = GetParam();
    std::vector<std::uint64_t> starts = {0, 5, 63, 64, 65, 130, c.sectors - 1};
    starts.erase(std::remove_if(starts.begin(), starts.end(),
                                [&](std::uint64_t s) { return s >= c.sectors; }),
                 starts.end());
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const auto bytes = medium(c.sectors, starts);
    MemoryDevice device(bytes);
    device.maxPerRead = c.maxPerRead;
    settings.secAtOnce = static_cast<std::int32_t>(c.perRun);

    EXPECT_EQ(run(device), static_cast<int>(starts.size()));
    if (!c.reads.empty()) {
        EXPECT_EQ(device.reads, c.reads);
    }
    ASSERT_EQ(files.size(), static_cast<qsizetype>(starts.size()));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const QString name = QStringLiteral("file%1.JPG").arg(i + 1, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(files[static_cast<qsizetype>(i)], dir.filePath(name));
        const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] : c.sectors;
        EXPECT_TRUE(readAll(dir.filePath(name)) == expectedFile(bytes, starts[i], end))
            << name.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(name)).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(finished.size(), starts.size());
    EXPECT_EQ(errors, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Runs,
    ::testing::Values(
        RunCase{"FillThenRunsOf128", 300, 128, UINT64_MAX, {{0, 64}, {64, 128}, {192, 108}}},
        RunCase{"SixtyFourSectors", 64, 128, UINT64_MAX, {{0, 64}}},
        RunCase{"TenSectors", 10, 128, UINT64_MAX, {{0, 10}}},
        RunCase{"SixtyFiveSectors", 65, 128, UINT64_MAX, {{0, 64}, {64, 1}}},
        RunCase{"OneSectorPerRun", 140, 1, UINT64_MAX, {}},
        RunCase{
            "RunsOf2000", 5000, 2000, UINT64_MAX, {{0, 64}, {64, 2000}, {2064, 2000}, {4064, 936}}},
        RunCase{"ShortReads",
                300,
                128,
                50,
                {{0, 64}, {50, 14}, {64, 128}, {114, 128}, {164, 128}, {214, 86}, {264, 36}}}),
    [](const auto& p) { return std::string(p.param.what); });

struct RetryCase {
    std::int32_t retryCount;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> readsAtTheBadRun;
    int errors;
    bool sector70Found;  // lies in the run that failed
};

void PrintTo(const RetryCase& c, std::ostream* os) {
    *os << c.retryCount << " retries";
}

class Retries : public Scan, public ::testing::WithParamInterface<RetryCase> {};

// The run from sector 64 fails at its first sector: without retries the whole run is skipped
// (examined as zeros), else the sector alone is tried again and skipped when it keeps failing.
TEST_P(Retries, AFailedRunIsRetriedSectorBySectorOrSkipped) {
    const RetryCase& c = GetParam();
    const auto bytes = medium(200, {10, 70});
    MemoryDevice device(bytes);
    device.bad = {64};
    settings.secAtOnce = 50;
    settings.retryCount = c.retryCount;

    const int recovered = run(device);
    std::vector<std::pair<std::uint64_t, std::uint32_t>> atBadRun;
    for (const auto& r : device.reads)
        if (r.first == 64)
            atBadRun.push_back(r);
    EXPECT_EQ(atBadRun, c.readsAtTheBadRun);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(shownErrors, c.errors);
    EXPECT_EQ(readErrorAlerts, 1) << "only the first failed read of a scan is shown";
    EXPECT_EQ(recovered, c.sector70Found ? 2 : 1);
    // The unread sector stays zeros in the file that spans it.
    const QByteArray first = readAll(dir.filePath("file001.JPG"));
    ASSERT_GE(first.size(), (64 - 10 + 1) * static_cast<int>(kSector));
    EXPECT_EQ(first.mid((64 - 10) * kSector, kSector), QByteArray(kSector, '\0'));
    EXPECT_TRUE(first.left((64 - 10) * kSector) == slice(bytes, 10, 64));
}

INSTANTIATE_TEST_SUITE_P(Cases, Retries,
                         ::testing::Values(RetryCase{0, {{64, 50}}, 1, false},
                                           RetryCase{1, {{64, 50}, {64, 1}}, 2, true},
                                           RetryCase{
                                               3, {{64, 50}, {64, 1}, {64, 1}, {64, 1}}, 4, true}));

TEST_F(Scan, SizeCapStopsAFileAtExactlyTheCap) {
    const auto bytes = medium(200, {0, 100});
    MemoryDevice device(bytes);
    settings.maxFileSizeFlag = true;
    settings.maxFileSize = 10000;
    EXPECT_EQ(run(device), 2);
    EXPECT_TRUE(readAll(files[0]) == slice(bytes, 0, 100).left(10000));
    EXPECT_EQ(QFileInfo(files[1]).size(), 10000);
}

// A medium whose size is no multiple of its sector size: the part sector at its end is read and
// examined like any other, and a photo starting in it comes back with the bytes it has, padded
// with zeros.
TEST_F(Scan, ThePartSectorAtTheEndOfAMediumIsScanned) {
    std::vector<std::uint8_t> bytes = medium(101, {3});
    bytes.resize(100 * kSector + 300);
    std::copy(kJpeg.begin(), kJpeg.end(), bytes.begin() + 100 * kSector);
    const QString image = dir.filePath("card.img");
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    settings.destination = dir.filePath("Recovered");
    ASSERT_TRUE(QDir().mkpath(settings.destination));
    // Counted as the device list counts a medium's sectors (an image has no device number).
    const auto device = std::make_shared<mac::GStorageDevice>(nullptr, nullptr);
    device->setFilePath(image.toStdString());
    device->setBytesPerSector(kSector);
    device->setTotalSec((bytes.size() + kSector - 1) / kSector);
    ASSERT_TRUE(device->openDevice(false, false)) << device->lastError();
    EXPECT_EQ(run(*device), 2);
    ASSERT_EQ(files.size(), 2);
    QByteArray last(reinterpret_cast<const char*>(bytes.data()) + 100 * kSector, 300);
    last.append(QByteArray(ScanLoop::kMinFileSize - 300, '\0'));
    EXPECT_TRUE(readAll(files[1]) == last);
    EXPECT_EQ(errors, 0);
}

TEST(UniqueNames, ThreeDigitsUpTo999ThenFiveAndTakenNamesAreSkipped) {
    QTemporaryDir dir;
    struct Case {
        std::int32_t number;
        const char* name;
        std::int32_t storedNumber;
    };
    for (const Case& c : {Case{1, "file001.JPG", 1}, Case{999, "file999.JPG", 999},
                          Case{1000, "file01000.JPG", 1000}, Case{99998, "file99998.JPG", 99998},
                          Case{99999, "file099999.JPG", 99999}}) {
        std::int32_t n = c.number;
        EXPECT_EQ(getUniqueFileName(dir.path(), "file", n, "JPG"), dir.filePath(c.name));
        EXPECT_EQ(n, c.storedNumber);
    }
    // A file, a folder and a link to nowhere all take their names.
    QFile(dir.filePath("file001.JPG")).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("file002.JPG");
    QFile::link(dir.filePath("nowhere"), dir.filePath("file003.JPG"));
    std::int32_t n = 1;
    EXPECT_EQ(getUniqueFileName(dir.path(), "file", n, "JPG"), dir.filePath("file004.JPG"));
    EXPECT_EQ(n, 4);
}

// Names taken before the scan (a file of the user's, a link pointing out of the folder) are
// never written: the scan takes the next numbers.
TEST_F(Scan, ExistingNamesAreNeverOverwrittenNorFollowed) {
    QFile mine(dir.filePath("file001.JPG"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.filePath("target"), dir.filePath("file002.JPG")));

    const auto bytes = medium(100, {0, 50});
    MemoryDevice device(bytes);
    EXPECT_EQ(run(device), 2);
    EXPECT_EQ(files, (QStringList{dir.filePath("file003.JPG"), dir.filePath("file004.JPG")}));
    EXPECT_EQ(readAll(dir.filePath("file001.JPG")), "mine");
    EXPECT_FALSE(QFileInfo::exists(outside.filePath("target")));
    EXPECT_TRUE(readAll(files[0]) == slice(bytes, 0, 50));
}

// A file the file system stops taking (here: at the process's file size limit, as at a full
// destination) keeps what was written, its start, is reported as cut short and counted; the
// files before and after it are recovered whole.
TEST_F(Scan, AFileTheDestinationStopsTakingKeepsItsStartAndIsReportedCut) {
    constexpr rlim_t kLimit = 1 << 20;
    const auto bytes = medium(3000, {0, 10, 2990});  // the second file is 1.5 MB
    MemoryDevice device(bytes);

    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = std::min(kLimit, old.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const int recovered = run(device);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    EXPECT_EQ(recovered, 3);
    EXPECT_EQ(writeFailures, 0);
    EXPECT_EQ(cutFiles, 1);
    ASSERT_EQ(writeErrors.size(), 1u);
    EXPECT_EQ(writeErrors[0].first, dir.filePath("file002.JPG"));
    EXPECT_FALSE(writeErrors[0].second.isEmpty());
    EXPECT_TRUE(writeErrorCut);
    EXPECT_EQ(files, (QStringList{dir.filePath("file001.JPG"), dir.filePath("file002.JPG"),
                                  dir.filePath("file003.JPG")}));
    EXPECT_TRUE(readAll(files[1]) == slice(bytes, 10, 2990).left(static_cast<qsizetype>(kLimit)))
        << "the file holds its first " << kLimit << " bytes";
    EXPECT_TRUE(readAll(files[2]) == expectedFile(bytes, 2990, 3000));
}

TEST_F(Scan, FilesThatCannotBeCreatedAreReportedAndTheScanGoesOn) {
    QFile plain(dir.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    settings.destination = dir.filePath("plain");  // a file, not a folder
    const auto bytes = medium(100, {0, 50});
    MemoryDevice device(bytes);
    // The reason in the program's language.
    Lang::sharedInstance().loadTable(QStringLiteral(TEMBRIX_BINARY_DIR "/bin"), {"de"});
    const int recovered = run(device);
    Lang::sharedInstance().setTable({});
    EXPECT_EQ(recovered, 0);
    EXPECT_EQ(writeFailures, 2);
    ASSERT_EQ(writeErrors.size(), 1u);
    EXPECT_EQ(writeErrors[0].second, "Ist kein Verzeichnis");
    EXPECT_TRUE(files.isEmpty());
    EXPECT_EQ(device.reads.back().first + device.reads.back().second, 100u) << "read to the end";
}

// An MPEG audio frame chain in a video scan: the file starts where the third frame starts and
// ends with the sector in which the chain ends, not at the end of the medium.
TEST_F(Scan, VideoScanEndsAnMpegAudioFileWhereItsFramesEnd) {
    std::vector<std::uint8_t> bytes(400 * kSector, 0);
    const std::uint8_t header[] = {0xFF, 0xFB, 0x90, 0x64};  // 417-byte frames
    constexpr std::size_t kStart = 20 * kSector;
    for (std::size_t at = kStart; at + 417 <= kStart + 40 * 417; at += 417)
        std::copy(std::begin(header), std::end(header),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at));
    MemoryDevice device(bytes);
    settings.scanType = kScanVideos;
    mpegdet.analyseMP3start();
    EXPECT_EQ(run(device), 1);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]).fileName(), "file001.MP3");
    const std::int64_t size = QFileInfo(files[0]).size();
    EXPECT_GE(size, 38 * 417 - 2 * kSector);
    EXPECT_LE(size, 40 * 417 + kSector) << "the file ended with its frames";
}

void put(std::vector<std::uint8_t>& bytes, std::size_t at, std::initializer_list<std::uint8_t> b) {
    std::copy(b.begin(), b.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

enum class Packs { Mpeg1, Mpeg1WithoutSystemHeader, Mpeg2 };

// An MPEG program stream of `packs` packs of 2048 bytes from `at`, the first with a system
// header (unless told otherwise), each with one packet of filler; an end code behind the last.
// Its length.
std::size_t putProgramStream(std::vector<std::uint8_t>& bytes, std::size_t at, int packs,
                             Packs kind = Packs::Mpeg1) {
    for (int p = 0; p < packs; ++p) {
        std::size_t pos = at + static_cast<std::size_t>(p) * 2048;
        const std::size_t end = pos + 2048;
        if (kind == Packs::Mpeg2) {
            put(bytes, pos, {0, 0, 1, 0xBA, 0x44, 0, 4, 0, 4, 1, 1, 0x89, 0xC3, 0xF8});
            pos += 14;
        } else {
            put(bytes, pos, {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1});
            pos += 12;
        }
        if (p == 0 && kind != Packs::Mpeg1WithoutSystemHeader) {
            put(bytes, pos, {0, 0, 1, 0xBB, 0, 6, 0x80, 0, 1, 0, 0x21, 0xFF});
            pos += 12;
        }
        const std::size_t length = end - pos - 6;
        put(bytes, pos,
            {0, 0, 1, 0xE0, static_cast<std::uint8_t>(length >> 8),
             static_cast<std::uint8_t>(length)});
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(pos + 6),
                  bytes.begin() + static_cast<std::ptrdiff_t>(end), 0xAA);
    }
    const std::size_t length = static_cast<std::size_t>(packs) * 2048;
    put(bytes, at + length, {0, 0, 1, 0xB9});
    return length + 4;
}

// `frames` MPEG audio frames of 417 bytes from `at`; their length.
std::size_t putFrames(std::vector<std::uint8_t>& bytes, std::size_t at, int frames) {
    for (int f = 0; f < frames; ++f)
        put(bytes, at + static_cast<std::size_t>(f) * 417, {0xFF, 0xFB, 0x90, 0x64});
    return static_cast<std::size_t>(frames) * 417;
}

struct StreamCase {
    const char* what;
    std::int32_t scanType;
    std::function<std::size_t(std::vector<std::uint8_t>&)> make;  // the file's length
    const char* name;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.what;
}

class Streams : public Scan, public ::testing::WithParamInterface<StreamCase> {};

// A file whose inner headers a detector would take for the start of another stream stays one
// file: an MPEG program stream (its later packs), an MP3 file with an ID3 tag (its frames), an
// AVI whose sound is MPEG audio. Streams followed by a detector end where the stream ends.
TEST_P(Streams, AFileIsNeverCutAtItsOwnInnerHeaders) {
    const StreamCase& c = GetParam();
    std::vector<std::uint8_t> bytes(300 * kSector, 0);
    const std::size_t length = c.make(bytes);
    db.fileName = QStringLiteral(TEMBRIX_BINARY_DIR "/bin/filsigdm.dat");
    ASSERT_TRUE(db.reload());
    db.buildIndex();
    settings.scanType = c.scanType;
    mpegdet.analyseMP3start();
    mpegdet.analyseMP1start();
    MemoryDevice device(bytes);
    EXPECT_EQ(run(device), 1);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]).fileName(), c.name);
    const std::int64_t size = QFileInfo(files[0]).size();
    EXPECT_GE(size, static_cast<std::int64_t>(length));
    if (length > 0) {
        EXPECT_LT(size, static_cast<std::int64_t>(length) + 2 * kSector)
            << "the file ends with its stream";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Streams,
    ::testing::Values(StreamCase{"ProgramStreamInAVideoScan", kScanVideos,
                                 [](auto& b) { return putProgramStream(b, 0, 40); }, "file001.MPG"},
                      StreamCase{"ProgramStreamInAFileScan", kScanFiles,
                                 [](auto& b) {
                                     putProgramStream(b, 0, 40);
                                     return std::size_t{0};  // ends at the end of the medium
                                 },
                                 "file001.MPG"},
                      StreamCase{"Mp3WithTag", kScanVideos,
                                 [](auto& b) {
                                     put(b, 0, {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 32});
                                     return 42 + putFrames(b, 42, 40);
                                 },
                                 "file001.MP3"},
                      StreamCase{
                          "AviWithMpegAudio", kScanVideos,
                          [](auto& b) {
                              put(b, 0, {'R', 'I', 'F', 'F', 0, 0, 1, 0, 'A', 'V', 'I', ' '});
                              putFrames(b, 1000, 30);
                              putFrames(b, 40000, 30);
                              return std::size_t{0x10000 + 8};  // its RIFF length
                          },
                          "file001.AVI"}),
    [](const auto& p) { return std::string(p.param.what); });

// The file scan takes the database's extension; with "search only" just the one type (any
// case) opens files.
TEST_F(Scan, FileScanFindsDatabaseTypesAndSearchOnlyKeepsOne) {
    db.fileName = QStringLiteral(TEMBRIX_BINARY_DIR "/bin/filsigdm.dat");
    ASSERT_TRUE(db.reload());
    db.buildIndex();
    std::vector<std::uint8_t> bytes(300 * kSector, 0);
    const std::string pdf = "%PDF-1.4\n";
    const std::string zip = std::string("PK\x03\x04\x14\x00\x00\x00", 8);
    std::copy(pdf.begin(), pdf.end(), bytes.begin() + 10 * kSector);
    std::copy(zip.begin(), zip.end(), bytes.begin() + 100 * kSector);
    settings.scanType = kScanFiles;
    struct Case {
        bool searchOnly;
        const char* type;
        QStringList names;
    };
    for (const Case& c :
         {Case{false, "JPG", {"file001.PDF", "file002.ZIP"}}, Case{true, "pdf", {"file001.PDF"}}}) {
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        settings.searchOnly = c.searchOnly;
        settings.fileType = c.type;
        MemoryDevice device(bytes);
        run(device);
        QStringList names;
        for (const QString& f : files)
            names << QFileInfo(f).fileName();
        EXPECT_EQ(names, c.names) << c.type;
    }
}

void putText(std::vector<std::uint8_t>& bytes, std::size_t at, std::string_view text) {
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// A sound file of `length` bytes: "RIFF", its length, "WAVEfmt " and quiet samples.
std::size_t putWave(std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t length) {
    const auto riff = static_cast<std::uint32_t>(length - 8);
    put(bytes, at,
        {'R', 'I', 'F', 'F', static_cast<std::uint8_t>(riff), static_cast<std::uint8_t>(riff >> 8),
         static_cast<std::uint8_t>(riff >> 16), static_cast<std::uint8_t>(riff >> 24), 'W', 'A',
         'V', 'E', 'f', 'm', 't', ' '});
    for (std::size_t k = 44; k < length; ++k)
        bytes[at + k] = static_cast<std::uint8_t>(k % 7);
    return length;
}

void useShippedDatabase(TFileSigDataBase& db) {
    db.fileName = QStringLiteral(TEMBRIX_BINARY_DIR "/bin/filsigdm.dat");
    ASSERT_TRUE(db.reload());
    db.buildIndex();
}

struct Placed {
    std::uint64_t sector;
    std::size_t length;  // of the original
    const char* name;
};

struct CardCase {
    const char* what;
    std::int32_t scanType;
    std::uint64_t sectors;
    // Lays the originals out; where they lie, in order.
    std::function<std::vector<Placed>(std::vector<std::uint8_t>&)> make;
};

void PrintTo(const CardCase& c, std::ostream* os) {
    *os << c.what;
}

class Cards : public Scan, public ::testing::WithParamInterface<CardCase> {};

// Small built cards, size cap off: a header that claims far more than the card holds hides
// nothing behind it, and a new stream is never lost to the file open before it. Every file
// comes back, each starting with its original.
TEST_P(Cards, EveryFileComesBackStartingWithItsOriginal) {
    const CardCase& c = GetParam();
    std::vector<std::uint8_t> bytes(c.sectors * kSector, 0);
    const std::vector<Placed> placed = c.make(bytes);
    useShippedDatabase(db);
    settings.scanType = c.scanType;
    MemoryDevice device(bytes);
    EXPECT_EQ(run(device), static_cast<int>(placed.size()));
    ASSERT_EQ(files.size(), static_cast<qsizetype>(placed.size())) << files.join(' ').toStdString();
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        const QString file = files[static_cast<qsizetype>(i)];
        EXPECT_EQ(QFileInfo(file).fileName(), p.name);
        const QByteArray original(reinterpret_cast<const char*>(bytes.data() + p.sector * kSector),
                                  static_cast<qsizetype>(p.length));
        EXPECT_TRUE(readAll(file).startsWith(original)) << p.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Cards,
    ::testing::Values(
        CardCase{"TiffClaiming1GiBThenPdfAndZip", kScanFiles, 300,
                 [](auto& b) {
                     // One strip of 1 GiB at 64.
                     putText(b, 0, std::string("II*\0\x08\0\0\0\x02\0", 10));
                     put(b, 10, {0x11, 0x01, 4, 0, 1, 0, 0, 0, 64, 0, 0, 0});
                     put(b, 22, {0x17, 0x01, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0x40});
                     putText(b, 100 * kSector, "%PDF-1.4\n");
                     putText(b, 200 * kSector, std::string("PK\x03\x04\x14\x00\x00\x00", 8));
                     return std::vector<Placed>{
                         {0, 38, "file001.TIF"}, {100, 9, "file002.PDF"}, {200, 8, "file003.ZIP"}};
                 }},
        CardCase{"AtomClaiming1GiBThenMovieAndZip", kScanFiles, 300,
                 [](auto& b) {
                     for (const std::size_t at : {std::size_t{0}, std::size_t{100} * kSector}) {
                         put(b, at, {0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                                     0, 0, 2, 0,  'i', 's', 'o', 'm', 'm', 'p', '4', '1'});
                         put(b, at + 24, {0x40, 0, 0, 0, 'm', 'd', 'a', 't'});
                     }
                     putText(b, 200 * kSector, std::string("PK\x03\x04\x14\x00\x00\x00", 8));
                     return std::vector<Placed>{
                         {0, 32, "file001.MP4"}, {100, 32, "file002.MP4"}, {200, 8, "file003.ZIP"}};
                 }},
        CardCase{"WaveThenMpeg2ProgramStreamThenWave", kScanVideos, 400,
                 [](auto& b) {
                     const std::size_t wave = putWave(b, 0, 100 * kSector);
                     const std::size_t stream =
                         putProgramStream(b, 100 * kSector, 40, Packs::Mpeg2);
                     const std::size_t second = putWave(b, 300 * kSector, 50 * kSector);
                     return std::vector<Placed>{{0, wave, "file001.WAV"},
                                                {100, stream, "file002.MPG"},
                                                {300, second, "file003.WAV"}};
                 }},
        CardCase{"Mp3ThenMpeg1Stream", kScanVideos, 200,
                 [](auto& b) {
                     // A tag of 216 bytes and 40 frames fill 33 sectors exactly; the stream
                     // (its first pack without a system header) follows on the next.
                     put(b, 0, {'I', 'D', '3', 3, 0, 0, 0, 0, 1, 0x4E});
                     const std::size_t mp3 = 216 + putFrames(b, 216, 40);
                     const std::size_t stream =
                         putProgramStream(b, mp3, 40, Packs::Mpeg1WithoutSystemHeader);
                     return std::vector<Placed>{{0, mp3, "file001.MP3"},
                                                {mp3 / kSector, stream, "file002.MPG"}};
                 }}),
    [](const auto& p) { return std::string(p.param.what); });

struct Rescan {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> stream;  // from the first byte on
    const char* name;
    std::uint64_t found;  // the sector a fresh detector finds it at
};

void PrintTo(const Rescan& c, std::ostream* os) {
    *os << c.what;
}

class Rescans : public Scan, public ::testing::WithParamInterface<Rescan> {};

// Two scans with one set of detectors, the first ending inside a stream: the second scan
// starts afresh and finds the stream at the start of its medium.
TEST_P(Rescans, TheNextScanFindsTheStreamsStart) {
    const Rescan& c = GetParam();
    settings.scanType = kScanVideos;
    std::vector<std::uint8_t> cut(200 * kSector, 0);
    c.stream(cut);
    cut.resize(40 * kSector);  // ends inside the stream
    MemoryDevice first(cut);
    run(first);

    std::vector<std::uint8_t> bytes(200 * kSector, 0);
    c.stream(bytes);
    QDir(dir.path()).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir.path()));
    MemoryDevice second(bytes);
    EXPECT_EQ(run(second), 1);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]).fileName(), c.name);
    EXPECT_TRUE(readAll(files[0]).startsWith(slice(bytes, c.found, c.found + 10)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rescans,
    ::testing::Values(
        Rescan{"ProgramStream",
               [](auto& b) { putProgramStream(b, 0, 30, Packs::Mpeg1WithoutSystemHeader); },
               "file001.MPG", 0},
        // Reported where the third frame of the chain starts.
        Rescan{"AudioFrames", [](auto& b) { putFrames(b, 0, 100); }, "file001.MP3", 1}),
    [](const auto& p) { return std::string(p.param.what); });

// With the size cap off a file still ends at the cap of its kind: the last photo of a card
// does not run to the card's end.
TEST_F(Scan, WithTheCapOffTheLastPhotoStopsAtThePhotoCap) {
    EXPECT_EQ(ScanLoop::sizeCapOf(settings), 52'428'800);
    for (const auto& [type, cap] :
         {std::pair{kScanVideos, 524'288'000}, std::pair{kScanFiles, 104'857'600}}) {
        ScanSettings other = settings;
        other.scanType = type;
        EXPECT_EQ(ScanLoop::sizeCapOf(other), cap);
        other.maxFileSizeFlag = true;
        EXPECT_EQ(ScanLoop::sizeCapOf(other), other.maxFileSize) << "the user's cap holds";
    }
    constexpr std::uint64_t kSectors = 52'428'800 / kSector + 200;
    std::vector<std::uint8_t> bytes(kSectors * kSector, 0);
    put(bytes, 10 * kSector, {0xFF, 0xD8, 0xFF, 0xE0});
    MemoryDevice device(bytes);
    settings.secAtOnce = 2000;
    EXPECT_EQ(run(device), 1);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(QFileInfo(files[0]).size(), 52'428'800);
}

// A camera raw file keeps directories beyond the look-ahead: wherever it falls within a run,
// it comes back as one file of its own length, and the file behind it is found.
TEST_F(Scan, ACameraRawFileIsOneFileOfItsLengthWhereverItFallsInARun) {
    const std::vector<std::uint8_t> raw = testsupport::canonRawWithFarDirectories();
    useShippedDatabase(db);
    settings.scanType = kScanFiles;
    settings.secAtOnce = 128;
    // Sectors 0 to 127 are examined in the first run, with 192 down to 65 sectors in view.
    for (const std::uint64_t at : {0, 10, 60, 100, 127}) {
        SCOPED_TRACE(at);
        std::vector<std::uint8_t> bytes(700 * kSector, 0);
        std::copy(raw.begin(), raw.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(at * kSector));
        putText(bytes, (at + 400) * kSector, "%PDF-1.4\n");
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        MemoryDevice device(bytes);
        EXPECT_EQ(run(device), 2);
        ASSERT_EQ(files.size(), 2);
        EXPECT_EQ(QFileInfo(files[0]).fileName(), "file001.CR2");
        EXPECT_TRUE(readAll(files[0]) == QByteArray(reinterpret_cast<const char*>(raw.data()),
                                                    static_cast<qsizetype>(raw.size())));
        EXPECT_EQ(QFileInfo(files[1]).fileName(), "file002.PDF");
    }
}

// Bitmap headers in every sector, each proving a length of 96 sectors: a file keeps taking
// sectors beside the files found inside it only while at most 32 do so at once and the
// overlaps stay within one size of the medium, so a hostile card neither exhausts the
// descriptors of the program nor makes it write much more than the medium holds.
TEST_F(Scan, LengthsReachingOverLaterFilesKeepFewFilesOpenAndWriteLittleMore) {
    constexpr std::uint64_t kSectors = 8192;
    constexpr std::uint32_t kRows = (96 * kSector - 54) / 12;  // 4 pixels of 24 bits a row
    std::vector<std::uint8_t> bytes(kSectors * kSector, 0x5A);
    for (std::uint64_t s = 0; s < kSectors; ++s) {
        const std::size_t at = s * kSector;
        const std::uint32_t length = 54 + 12 * kRows;
        put(bytes, at,
            {'B',
             'M',
             static_cast<std::uint8_t>(length),
             static_cast<std::uint8_t>(length >> 8),
             0,
             0,
             0,
             0,
             0,
             0,
             54,
             0,
             0,
             0,
             40,
             0,
             0,
             0,
             4,
             0,
             0,
             0,
             static_cast<std::uint8_t>(kRows),
             static_cast<std::uint8_t>(kRows >> 8),
             0,
             0,
             1,
             0,
             24,
             0,
             0,
             0,
             0,
             0});
    }
    const auto openDescriptors = [] {
        return static_cast<int>(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size());
    };
    const int before = openDescriptors();
    int most = 0;
    ScanEvents events;
    events.recoveredChanged = [&](int) { most = std::max(most, openDescriptors() - before); };
    MemoryDevice device(bytes);
    ScanLoop loop(device, {db, imgdet, mpegdet}, settings, std::move(events));
    while (loop.step()) {
    }
    loop.finishScan();
    ASSERT_EQ(loop.fileList().size(), static_cast<qsizetype>(kSectors));
    EXPECT_LE(most, 33);
    std::uint64_t written = 0;
    int whole = 0;
    for (const QString& f : loop.fileList()) {
        const auto size = static_cast<std::uint64_t>(QFileInfo(f).size());
        written += size > ScanLoop::kMinFileSize ? size - ScanLoop::kMinFileSize : 0;
        whole += size == 54 + 12 * kRows ? 1 : 0;
    }
    EXPECT_GE(whole, 32) << "the first files keep their length";
    EXPECT_LE(written, 2 * kSectors * kSector) << "beyond the padding of short files";
}

struct Laid {
    const char* file;  // of the fixture
    const char* name;  // its recovered file; nullptr: none starts at it
    bool exact;        // the copy is the file (padded to 8192 bytes, or up to its last sector)
};

struct EndsCard {
    const char* what;
    std::int32_t scanType;
    std::vector<Laid> files;  // one after another, each on the sector behind the one before
};

void PrintTo(const EndsCard& c, std::ostream* os) {
    *os << c.what;
}

class FileEnds : public testsupport::fileendcards::CardsSuite<Scan>,
                 public ::testing::WithParamInterface<EndsCard> {};

// Cards laid out from files real tools make: a camera photo whose thumbnail starts on a sector
// inside its APP1 segment is one file, and a photo right behind another's header segments is
// a file of its own; a bitmap whose header proves its length holds the chance match in its
// pixels and ends there; a movie followed by free space ends where its atoms or its RIFF
// length end.
TEST_P(FileEnds, EveryFileIsOneFileAndEndsAtItsEnd) {
    const EndsCard& c = GetParam();
    const testsupport::fileendcards::LaidCard card =
        testsupport::fileendcards::layCard(*fixture_, c.files);
    for (std::size_t i = 0; i < c.files.size(); ++i)
        ASSERT_FALSE(card.files[i].isEmpty()) << c.files[i].file;
    useShippedDatabase(db);
    settings.scanType = c.scanType;
    MemoryDevice device(card.bytes);
    run(device);

    QStringList expected;
    for (const Laid& laid : c.files)
        if (laid.name != nullptr)
            expected << laid.name;
    QStringList names;
    for (const QString& f : files)
        names << QFileInfo(f).fileName();
    ASSERT_EQ(names, expected);
    int k = 0;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        if (c.files[i].name == nullptr)
            continue;
        SCOPED_TRACE(c.files[i].file);
        const QByteArray copy = readAll(files[k++]);
        QByteArray original = card.files[i];
        if (!c.files[i].exact) {
            EXPECT_TRUE(copy.startsWith(original)) << "copy of " << copy.size() << " bytes";
            continue;
        }
        QByteArray rounded = testsupport::fileendcards::sectorRounded(original);
        for (QByteArray* whole : {&original, &rounded})
            if (whole->size() < ScanLoop::kMinFileSize)
                whole->append(QByteArray(ScanLoop::kMinFileSize - whole->size(), '\0'));
        EXPECT_TRUE(copy == original || copy == rounded)
            << "copy of " << copy.size() << " bytes, file of " << card.files[i].size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, FileEnds,
    ::testing::Values(
        // The thumbnail on a sector inside the APP1 segment starts nothing; the photo ends
        // where the next one begins. A video scan looks for no JPEG and finds nothing in it.
        EndsCard{"CameraPhotosInPhotoMode",
                 kScanPhotos,
                 {{"camera.jpg", "file001.JPG", true}, {"camera.jpg", "file002.JPG", false}}},
        EndsCard{"CameraPhotosInFileMode",
                 kScanFiles,
                 {{"camera.jpg", "file001.JPG", true}, {"camera.jpg", "file002.JPG", false}}},
        EndsCard{"CameraPhotosInVideoMode",
                 kScanVideos,
                 {{"camera.jpg", nullptr, false}, {"camera.jpg", nullptr, false}}},
        // A photo right behind another's header segments is a file of its own.
        EndsCard{"PhotoBehindHeaderInPhotoMode",
                 kScanPhotos,
                 {{"header.jpg", "file001.JPG", true}, {"camera.jpg", "file002.JPG", false}}},
        EndsCard{"PhotoBehindHeaderInFileMode",
                 kScanFiles,
                 {{"header.jpg", "file001.JPG", true}, {"camera.jpg", "file002.JPG", false}}},
        // The sync bytes in the bitmap's pixels open no stream inside it.
        EndsCard{"BitmapInFileMode", kScanFiles, {{"picture.bmp", "file001.BMP", true}}},
        EndsCard{"BitmapInPhotoMode", kScanPhotos, {{"picture.bmp", "file001.BMP", true}}},
        // The free space behind a movie is no part of it.
        EndsCard{"Mp4InFileMode", kScanFiles, {{"movie.mp4", "file001.MP4", true}}},
        EndsCard{"AviInVideoMode", kScanVideos, {{"clip.avi", "file001.AVI", true}}},
        EndsCard{"AviInFileMode", kScanFiles, {{"clip.avi", "file001.AVI", true}}}),
    [](const auto& p) { return std::string(p.param.what); });

using testsupport::claimedlengths::kFileScan;
using testsupport::claimedlengths::kPhotoScan;
using testsupport::claimedlengths::kVideoScan;

class ClaimedLengths : public testsupport::claimedlengths::ClaimedLengthSuite<Scan> {};

// The cards of ClaimedLengthCards.h: a length a header claims never loses a file that starts
// inside it, in any scan.
TEST_P(ClaimedLengths, EveryPlacedFileComesBackCompleteFromItsScans) {
    const std::vector<testsupport::claimedlengths::Piece> laid = pieces();
    const std::vector<std::uint8_t> bytes = testsupport::claimedlengths::cardBytes(laid);
    useShippedDatabase(db);
    for (const auto& [type, scan] :
         {std::pair{kScanPhotos, kPhotoScan}, {kScanVideos, kVideoScan}, {kScanFiles, kFileScan}}) {
        SCOPED_TRACE(type);
        QDir(dir.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.path()));
        settings.scanType = type;
        MemoryDevice device(bytes);
        run(device);
        std::vector<QByteArray> outputs;
        for (const QString& f : files)
            outputs.push_back(readAll(f));
        EXPECT_EQ(missing(laid, scan, outputs), "") << files.join(' ').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, ClaimedLengths,
                         ::testing::ValuesIn(testsupport::claimedlengths::cards()),
                         [](const auto& p) { return std::string(p.param.what); });

}  // namespace
