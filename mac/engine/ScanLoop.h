#pragma once
// The scan of one device, one run of sectors per step: reads the device in runs with retries,
// hands every sector with at least 64 sectors of look-ahead to the detectors of the scan type,
// writes each found file straight into the destination folder under a new unique name and
// finishes it (padding, true size and type, compound-document type).
//
// The buffer holds 64 sectors not yet examined followed by the run just read; the first runs
// fill those 64 sectors (nothing is examined), later runs go right behind them, and the last
// run examines the 64 held back as well, so that every sector of the device is examined once.
//
// A stream one of the MPEG detectors follows belongs to the open file when that file is of the
// stream's type and follows no stream yet (the picture and video detector found its header:
// a pack with a system header, an ID3 tag): the stream's end then ends the file, and its start
// opens no second file. The sound of a program stream is its own too, and so are the MPEG
// streams inside an AVI or a QuickTime movie: while one of those is open the MPEG detectors
// open and end nothing. Anywhere else (a sound file, an MP3 file before a program stream) a
// new stream ends the open file and starts its own. The MPEG detectors start afresh with every
// scan. In a file scan a database match that only continues the stream the scan is inside of
// (the packs of an MPEG program stream, the atoms of a QuickTime movie) opens no new file
// either, and a movie ends where its atoms end. In every scan a JPEG start that the open JPEG's
// header proves its own (a camera's thumbnail in its APP1 segment; see JpegHeaderWalk.h), and
// in a file scan a data block where a TIFF's directories place it, open no new file. So a file
// is never cut into pieces at its own inner headers, nor runs on into the free space behind it
// where its structure shows its end.
//
// A file whose own header proves its length (a RIFF file by its chunks, a bitmap whose header
// agrees with itself, a TIFF by its directories) ends there; a later file start inside it
// still opens a file of its own, and the earlier file keeps taking the sectors up to its length
// beside it, so that both come back whole. Such overlaps reach no further than one size of the
// medium in all, and at most 32 files take sectors at once; beyond that a file ends where the
// next one begins.
//
// No file grows beyond the size cap: the user's, or else the recovery program's cap of the
// scan's kind (photos 50 MiB, videos 500 MiB, files 100 MiB), which also bounds how far a
// stream or structure of a file scan is followed.
//
// Recovered files are created 0600 with O_EXCL and O_NOFOLLOW (a name that exists, a link
// included, is never written through: the next number is taken), and every write into them is
// checked: a file the destination stops taking (it is full) keeps what was written, its start,
// and is reported as cut short; a file of which nothing could be written is removed and
// reported.
//
// Main thread only; the caller gives the window a turn between steps.

#include "carving/SignatureCarver.h"
#include "mac/engine/MPEGDet.h"
#include "platform/base/FileIo.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TFileSigDataBase;
class TImageDetection;
namespace mac {
class GCustomDevice;
}

// Scan types of the start window.
inline constexpr std::int32_t kScanPhotos = 0;
inline constexpr std::int32_t kScanVideos = 1;
inline constexpr std::int32_t kScanFiles = 2;

// What a scan reads from the options once at its start.
struct ScanSettings {
    std::int32_t scanType = kScanPhotos;
    QString destination;
    QString prefix = QStringLiteral("file");
    QString fileType = QStringLiteral("JPG");  // the one type of file scans with searchOnly
    bool searchOnly = false;
    bool maxFileSizeFlag = false;
    std::int32_t maxFileSize = 10485760;
    std::int32_t secAtOnce = 128;
    std::int32_t retryCount = 1;
    bool detectOLE = true;
    bool thumbnails = true;
};

// The detectors of the scan window, which keep their state from scan to scan.
struct ScanDetectors {
    TFileSigDataBase& filesigdb;
    TImageDetection& imgdet;
    MPEGDet& mpegdet;
};

// What the loop tells the window.
struct ScanEvents {
    std::function<void(int recovered)> recoveredChanged;
    std::function<void(int errors)> errorsChanged;
    // Percent done (0 to 100) and sectors done.
    std::function<void(int percent, std::uint64_t sectorsDone)> progress;
    // The first failed read of a scan; the scan waits until it returns.
    std::function<void()> firstReadError;
    // A file was finished: its index in the file list, and whether its thumbnail may show its
    // content.
    std::function<void(int index, bool contentPreview)> fileFinished;
    // A recovered file could not be written whole (path, the system's reason in the program's
    // language, and whether what was written is kept, cut short, or nothing was and the file is
    // missing); the first of a scan.
    std::function<void(const QString& path, const QString& reason, bool cut)> firstWriteError;
};

// The free name "<folder>/<prefix><n>.<ext>" for n from number up to 99,998, n with at least
// three digits up to 999 and five above, storing n back; when every one is taken the name with
// the given number in six digits, untested, and number unchanged.
QString getUniqueFileName(const QString& folder, const QString& prefix, std::int32_t& number,
                          const QString& ext);

class ScanLoop {
public:
    static constexpr std::uint32_t kLookAhead = 64;     // sectors held back behind each sector
    static constexpr std::int64_t kMinFileSize = 8192;  // shorter files are padded with zeros

    // The device is open for reading; it stays the caller's.
    ScanLoop(mac::GCustomDevice& device, ScanDetectors detectors, ScanSettings settings,
             ScanEvents events);
    ~ScanLoop();
    ScanLoop(const ScanLoop&) = delete;
    ScanLoop& operator=(const ScanLoop&) = delete;

    // Reads and examines one run. False once the device has been read to its end.
    bool step();
    bool done() const { return pos_ >= total_; }

    // End of the scan: finishes the open file (counting it).
    void finishScan();
    // After an exception in the loop: the recovered count goes to 0 and the open file is left
    // as it is, unfinished.
    void abandon();

    int recovered() const { return recovered_; }
    int errors() const { return errors_; }
    // Files of which nothing could be written (removed again).
    int writeFailures() const { return writeFailures_; }
    // Files kept cut short because the destination stopped taking them (counted as recovered).
    int cutFiles() const { return cutFiles_; }
    // The longest file the scan writes: the user's cap, or the cap of the scan's kind.
    static std::int64_t sizeCapOf(const ScanSettings& settings);
    // Full path of every file recovered in this scan, in order of detection.
    const QStringList& fileList() const { return filelist_; }
    std::uint64_t sectorsDone() const { return pos_; }

    // The dispatch by scan type: the extension of a file that starts in data (bytes available
    // from this sector on; sectorBytes of them are the sector; deviceSector its number), or
    // empty. fileEnd: the open file's stream ended in this sector.
    QString detectFile(std::span<const std::uint8_t> data, std::uint32_t sectorBytes,
                       std::uint64_t deviceSector, bool& fileEnd);

private:
    enum class Stream { None, System, Audio };
    // A recovered file being written.
    struct OutFile {
        platform::FileHandle handle{-1};
        qsizetype index = 0;                // of its path in the file list
        std::int32_t number = 0;            // the number in its name
        QString ext;                        // its extension as created
        std::uint64_t start = 0;            // its first sector
        Stream followed = Stream::None;     // the MPEG stream it follows
        std::int64_t length = 0;            // bytes appended
        std::int64_t limit = 0;             // the length its header proves, 0 when none
        std::int64_t written = 0;           // bytes on the destination
        bool broken = false;                // a write into it failed
        int error = 0;                      // why it could not be written whole (errno)
        std::vector<std::uint8_t> pending;  // appended bytes not yet written
        // The bytes it takes of a sector now: up to its proven length and the size cap.
        std::int64_t wants(std::int64_t cap) const {
            return (limit > 0 ? std::min(limit, cap) : cap) - length;
        }
    };
    static constexpr std::size_t kMaxRunning = 32;

    std::uint32_t readRun(std::uint64_t first, std::uint32_t bufferSector, std::uint32_t length);
    void examine(std::uint32_t bufferSector, std::uint64_t deviceSector, std::size_t available);
    void openFile(const QString& ext, std::uint64_t deviceSector);
    // A new file starts: the open one ends here, or goes on beside it up to its proven length.
    void endOrRun();
    // Appends to a file; the bytes are written at the end of each run, at 1 MiB and when the
    // file is finished.
    void append(OutFile& file, const std::uint8_t* data, std::size_t length);
    void flush(OutFile& file);
    void flushAll();
    // Writes as much as the destination takes; the bytes written (errno tells why not more).
    static std::size_t writeSome(OutFile& file, const std::uint8_t* data, std::size_t length);
    // Finishes the file and counts it when it is recovered.
    void finish(std::unique_ptr<OutFile> file);
    bool finishFile(OutFile& file);
    void discard(OutFile& file);
    void rename(OutFile& file, const QString& ext);
    bool writeFailed(const QString& path, int error);

    mac::GCustomDevice& device_;
    ScanDetectors det_;
    ScanSettings settings_;
    ScanEvents events_;

    std::uint64_t total_;
    std::uint32_t sectorBytes_;
    std::uint32_t perRun_;
    std::vector<std::uint8_t> buffer_;
    std::int64_t sizeCap_;
    std::uint64_t pos_ = 0;
    std::uint32_t fill_ = 0;  // sectors of the first 64 holding data; 64 once filled

    int errors_ = 0;
    int recovered_ = 0;
    int writeFailures_ = 0;
    int cutFiles_ = 0;
    std::int32_t number_ = 0;
    QStringList filelist_;

    std::unique_ptr<OutFile> file_;  // the file the last start opened, or none
    // Earlier files still taking sectors up to their proven length, oldest first.
    std::vector<std::unique_ptr<OutFile>> running_;
    std::uint64_t overlapLeft_ = 0;        // bytes files may still take beside later ones
    Stream pendingStream_ = Stream::None;  // the stream that opens the next file
    SignatureCarver carver_;
    std::int64_t pendingLength_ = 0;  // the length of the file the next opens proves, or 0
    static constexpr std::size_t kWriteChunk = 1 << 20;
};
