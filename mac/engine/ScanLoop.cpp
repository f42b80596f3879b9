/*
 * Carves files out of a device. step reads runs of sectors into a buffer that also keeps
 * kLookAhead later sectors, and it examines a sector only once those later sectors are in memory.
 * For each sector, detectFile asks the detector of the scan kind whether a file starts there. If
 * one does, endOrRun ends the open file or lets it run on beside the new one, and openFile creates
 * the new file. The sector is then appended to the open file and to every running one. finishScan
 * finishes every file; abandon only writes them out and closes them.
 */
#include "mac/engine/ScanLoop.h"

#include "carving/MediumReader.h"
#include "carving/SizeCaps.h"
#include "carving/filsigdb.h"
#include "carving/imagedet.h"
#include "mac/engine/GCustomDevice.h"
#include "mac/engine/MacLog.h"
#include "mac/engine/SystemErrorText.h"
#include "platform/base/PathText.h"
#include "platform/base/RenameNoReplace.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The highest number getUniqueFileName tests; openFile stops moving to the next number once it
// gets here.
constexpr std::int32_t kLastTestedNumber = 99998;

}  // namespace

// Returns the first path from number upward that lstat reports as absent, and stores that number.
// Numbers up to 999 get three digits and larger ones five: with prefix "f", 7 gives "f007.JPG" and
// 1234 gives "f01234.JPG".
QString getUniqueFileName(const QString& folder, const QString& prefix, std::int32_t& number,
                          const QString& ext) {
    for (std::int32_t n = std::max(number, 0); n <= kLastTestedNumber; ++n) {
        const int digits = n <= 999 ? 3 : 5;
        const QString path = QStringLiteral("%1/%2%3.%4")
                                 .arg(folder, prefix)
                                 .arg(n, digits, 10, QLatin1Char('0'))
                                 .arg(ext);
        struct stat info {};
        // Any other lstat failure counts the name as taken. A dangling symbolic link counts as
        // taken too, because lstat does not follow it.
        if (::lstat(platform::nativePath(path).constData(), &info) != 0 && errno == ENOENT) {
            number = n;
            return path;
        }
    }
    // When every number up to kLastTestedNumber is taken, number stays unchanged and a six-digit
    // name is returned untested; the caller's exclusive open decides.
    return QStringLiteral("%1/%2%3.%4")
        .arg(folder, prefix)
        .arg(number, 6, 10, QLatin1Char('0'))
        .arg(ext);
}

ScanLoop::ScanLoop(mac::GCustomDevice& device, ScanDetectors detectors, ScanSettings settings,
                   ScanEvents events)
    : device_(device),
      det_(detectors),
      settings_(std::move(settings)),
      events_(std::move(events)),
      total_(device.totalSec()),
      sectorBytes_(static_cast<std::uint32_t>(std::max(device.bytesPerSector(), 1))),
      perRun_(static_cast<std::uint32_t>(std::max(settings_.secAtOnce, 1))),
      buffer_(std::size_t{perRun_ + kLookAhead} * sectorBytes_),
      sizeCap_(sizeCapOf(settings_)),
      carver_(static_cast<std::uint64_t>(sizeCap_)) {
    // A photo copy is cut only to an end its structure proves, never beyond the size cap.
    det_.imgdet.setPhotoSizeCap(sizeCap_);
    // Every scan starts afresh: a stream the last scan ended inside of is no longer followed.
    det_.mpegdet.analyseMP3start();
    det_.mpegdet.analyseMP1start();
    // The carver and the photo detector get the device as a reader that maps sector numbers to
    // device_.readSectors. The reader captures this, which is why the destructor detaches it.
    const MediumReader medium = mediumBySectors(
        sectorBytes_, total_,
        [this](std::uint64_t first, std::uint32_t count, std::span<std::uint8_t> into) {
            return device_.readSectors(into, first, count);
        });
    carver_.setMedium(medium);
    det_.imgdet.setMedium(medium);
    // The bytes that running files may still want, in all. endOrRun takes from it and nothing here
    // gives any back, so the wants accepted in all never exceed the device's size.
    overlapLeft_ = total_ * sectorBytes_;
}

// A cap the user set wins, with a negative value taken as 0; otherwise each scan kind has its own
// cap.
std::int64_t ScanLoop::sizeCapOf(const ScanSettings& settings) {
    if (settings.maxFileSizeFlag)
        return std::max<std::int64_t>(settings.maxFileSize, 0);
    switch (settings.scanType) {
        case kScanPhotos:
            return kPhotoSizeCap;
        case kScanVideos:
            return kVideoSizeCap;
        default:
            return kFileSizeCap;
    }
}

ScanLoop::~ScanLoop() {
    // The detector outlives the scan; it must not read through this loop's device afterwards.
    det_.imgdet.setMedium({});
}

// Returns how many sectors step counts as done. On success that is what the device delivered.
// After a failure it is the whole run when retries are off, otherwise one zero sector. Example,
// retryCount 2: a failing 128-sector read is tried twice more as a single sector; if both fail, 1
// is returned.
std::uint32_t ScanLoop::readRun(std::uint64_t first, std::uint32_t bufferSector,
                                std::uint32_t length) {
    std::uint8_t* at = buffer_.data() + std::size_t{bufferSector} * sectorBytes_;
    // Zeroed first, so sectors a read leaves unfilled never keep bytes of an earlier run.
    std::memset(at, 0, std::size_t{length} * sectorBytes_);
    std::uint32_t count = length;
    for (std::int32_t attempt = 0;; ++attempt) {
        const std::uint32_t n =
            device_.readSectors(std::span(at, std::size_t{count} * sectorBytes_), first, count);
        // A partial read counts only the sectors delivered, and the next step reads on from there.
        if (n > 0)
            return std::min(n, count);
        MacLog(QStringLiteral("Error reading sector: %1, count: %2, try: %3")
                   .arg(first)
                   .arg(count)
                   .arg(attempt));
        ++errors_;
        if (events_.errorsChanged)
            events_.errorsChanged(errors_);
        // errors_ counts over the whole scan, so firstReadError is raised once.
        if (errors_ == 1 && events_.firstReadError)
            events_.firstReadError();
        std::memset(at, 0, std::size_t{count} * sectorBytes_);  // whatever the failed read left
        // With no retries the whole run is skipped as zeros. Otherwise the run falls back to
        // single sectors, and a sector that still fails after retryCount retries is skipped alone.
        if (settings_.retryCount <= 0)
            return length;
        if (attempt >= settings_.retryCount)
            return 1;
        count = 1;
    }
}

// Reads one run and examines what it can, then moves pos_ on by the sectors read. Returns true
// while sectors remain. Nothing is examined until kLookAhead sectors are buffered; after that,
// each run of k new sectors examines the k oldest buffered ones.
bool ScanLoop::step() {
    if (pos_ >= total_)
        return false;
    const std::uint64_t left = total_ - pos_;
    std::uint32_t k = 0;
    if (fill_ < kLookAhead) {
        const auto length = static_cast<std::uint32_t>(
            std::min<std::uint64_t>({perRun_, kLookAhead - fill_, left}));
        k = readRun(pos_, fill_, length);
        fill_ += k;
        if (pos_ + k == total_) {
            // A device of 64 sectors or fewer: everything is examined after its last read.
            for (std::uint32_t i = 0; i < fill_; ++i)
                examine(i, i, std::size_t{fill_ - i} * sectorBytes_);
        }
    } else {
        const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(perRun_, left));
        k = readRun(pos_, kLookAhead, length);
        const bool last = pos_ + k == total_;
        // The device's last run examines the look-ahead too, with fewer bytes behind each sector;
        // the final sector sees only itself.
        const std::uint32_t examined = last ? k + kLookAhead : k;
        for (std::uint32_t i = 0; i < examined; ++i)
            examine(i, pos_ - kLookAhead + i, std::size_t{k + kLookAhead - i} * sectorBytes_);
        // The last kLookAhead sectors, not yet examined, move to the front for the next run.
        if (!last)
            std::memmove(buffer_.data(), buffer_.data() + std::size_t{examined} * sectorBytes_,
                         std::size_t{kLookAhead} * sectorBytes_);
    }
    pos_ += k;
    // Pending bytes reach the destination once per step, and also whenever a file's pending
    // reaches kWriteChunk.
    flushAll();
    if (events_.progress)
        events_.progress(static_cast<int>(pos_ * 100 / total_), pos_);
    return pos_ < total_;
}

// Returns the extension of a file that starts in this sector, or empty. It leaves pendingLength_
// or pendingStream_ for openFile. fileEnd is set when the open file's followed MPEG stream ends
// here.
QString ScanLoop::detectFile(std::span<const std::uint8_t> data, std::uint32_t sectorBytes,
                             std::uint64_t deviceSector, bool& fileEnd) {
    fileEnd = false;
    switch (settings_.scanType) {
        case kScanPhotos: {
            QString type =
                det_.imgdet.classify(deviceSector * sectorBytes, data, TImageDetection::kPhotoMode);
            // Taken for every sector; openFile only sees it right after a hit.
            pendingLength_ = det_.imgdet.foundLength();
            return type;
        }
        case kScanVideos: {
            if (QString type = det_.imgdet.classify(deviceSector * sectorBytes, data,
                                                    TImageDetection::kVideoMode);
                !type.isEmpty()) {
                // A RIFF file (an AVI) ends at its own length.
                pendingLength_ = det_.imgdet.foundLength();
                return type;
            }
            bool systemEnd = false;
            bool audioEnd = false;
            Stream started = Stream::None;
            // The audio detector sees the sector only when no system stream starts in it, so an
            // MPG start wins over an MP3 start in the same sector.
            if (det_.mpegdet.detectMP1(data, sectorBytes, systemEnd))
                started = Stream::System;
            else if (det_.mpegdet.detectMP3(data, sectorBytes, audioEnd))
                started = Stream::Audio;
            const QString openExt = file_ ? file_->ext : QString();
            // An AVI or a QuickTime movie holds MPEG streams (its sound) as its own.
            if (openExt == QLatin1String("AVI") || openExt == QLatin1String("MOV"))
                return {};
            const Stream own = openExt == QLatin1String("MPG")   ? Stream::System
                               : openExt == QLatin1String("MP3") ? Stream::Audio
                                                                 : Stream::None;
            if (own != Stream::None) {
                // An end counts only for the kind of stream the file follows, so an MP3 end never
                // ends an MPG file.
                fileEnd = own == file_->followed && (own == Stream::System ? systemEnd : audioEnd);
                // openFile sets followed only from pendingStream_. An MPG or MP3 file opened
                // without a stream therefore takes the first start of its own kind rather than
                // being ended by it.
                if (started == own && file_->followed == Stream::None) {
                    file_->followed = own;  // the stream of the header that opened the file
                    return {};
                }
                // The sound packets of a program stream are its own while it goes on.
                if (own == Stream::System && started == Stream::Audio && !fileEnd)
                    return {};
            }
            // Anywhere else (a sound file, an MP3 before a program stream) a new stream ends the
            // open file and starts its own.
            if (started == Stream::None)
                return {};
            fileEnd = false;  // an end in this sector was the previous stream's
            // openFile makes this the new file's followed stream. fileEnd was cleared above so
            // examine does not finish the new file in its first sector; endOrRun deals with the
            // old one.
            pendingStream_ = started;
            return started == Stream::System ? QStringLiteral("MPG") : QStringLiteral("MP3");
        }
        case kScanFiles: {
            const SignatureCarver::Hit hit =
                carver_.examine(det_.filesigdb, deviceSector * sectorBytes, data);
            if (hit.sig == nullptr)
                return {};
            const QString ext = QString::fromLatin1(hit.sig->extension);
            // With search-only on, a hit of another type returns empty, so it neither starts a
            // file nor ends the open one.
            if (settings_.searchOnly && ext.compare(settings_.fileType, Qt::CaseInsensitive) != 0)
                return {};
            // A length the file's own header proves (a TIFF's directories, a bitmap's header, a
            // RIFF file's length) ends it there.
            pendingLength_ = hit.proven ? hit.size : 0;
            return ext;
        }
        default:
            return {};
    }
}

// Handles one sector. A detected start ends the open file or lets it run on, and opens a new file
// that begins with this sector. The sector then goes to the open file and to each running one, as
// far as each still wants bytes. available counts bytes from this sector to the end of what was
// read.
void ScanLoop::examine(std::uint32_t bufferSector, std::uint64_t deviceSector,
                       std::size_t available) {
    const std::span<const std::uint8_t> data(
        buffer_.data() + std::size_t{bufferSector} * sectorBytes_, available);
    bool fileEnd = false;
    const QString ext = detectFile(data, sectorBytes_, deviceSector, fileEnd);
    if (!ext.isEmpty()) {
        endOrRun();
        openFile(ext, deviceSector);
    }
    if (settings_.scanType == kScanFiles && file_ && file_->limit == 0) {
        // A file without a length ends where its structure shows it ends (a movie's atoms).
        const std::uint64_t start = file_->start * sectorBytes_;
        // Asked again on each sector until an end is found. An end not beyond the start leaves the
        // limit at 0.
        if (const std::uint64_t end = carver_.fileEnd(start); end > start)
            file_->limit = static_cast<std::int64_t>(end - start);
    }
    // Each file gets at most this sector, fewer bytes when wants says less, and none when wants is
    // 0 or below.
    const auto take = [&](OutFile& file) {
        append(file, data.data(),
               static_cast<std::size_t>(
                   std::clamp<std::int64_t>(file.wants(sizeCap_), 0, sectorBytes_)));
    };
    if (file_)
        take(*file_);
    // Running files take the sector in the order they began running. A file whose wants reaches 0
    // is taken out of the list before it is finished.
    for (auto it = running_.begin(); it != running_.end();) {
        take(**it);
        if ((*it)->wants(sizeCap_) > 0) {
            ++it;
            continue;
        }
        std::unique_ptr<OutFile> done = std::move(*it);
        it = running_.erase(it);
        finish(std::move(done));
    }
    // The sector with the stream's end is appended before the file is finished, so it belongs to
    // that file.
    if (fileEnd && file_)
        finish(std::move(file_));
}

// Runs before a new file opens. The open file either keeps taking later sectors as a running file
// until its known length is reached, or is finished here. Running needs a known limit, a free
// place below kMaxRunning and enough overlap budget for what the file still wants.
void ScanLoop::endOrRun() {
    if (!file_)
        return;
    const std::int64_t wants = file_->limit > 0 ? file_->wants(sizeCap_) : 0;
    if (wants > 0 && running_.size() < kMaxRunning &&
        static_cast<std::uint64_t>(wants) <= overlapLeft_) {
        // Only a file that holds bytes on the destination goes on beside later ones, so that a
        // file removed for want of any is always the newest.
        flush(*file_);
        // If the flush above broke the file or wrote nothing, it falls through to finish.
        if (!file_->broken && file_->written > 0) {
            overlapLeft_ -= static_cast<std::uint64_t>(wants);
            running_.push_back(std::move(file_));
            return;
        }
    }
    finish(std::move(file_));
}

// If the create fails, no file is open, and sectors go to running files only until the next start.
void ScanLoop::openFile(const QString& ext, std::uint64_t deviceSector) {
    // exchange resets both, so a later file never inherits this start's length or stream.
    const Stream stream = std::exchange(pendingStream_, Stream::None);
    const std::int64_t length = std::exchange(pendingLength_, 0);
    ++number_;
    QString path;
    int fd = -1;
    int error = 0;
    for (;;) {
        path = getUniqueFileName(settings_.destination, settings_.prefix, number_, ext);
        fd = ::open(platform::nativePath(path).constData(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Taken at once, before the log calls below can change errno.
        error = errno;
        // Someone took the name since it was tested: the next number, never that file.
        if (fd >= 0 || error != EEXIST || number_ >= kLastTestedNumber)
            break;
        ++number_;
    }
    // Logged before the open is checked, so a failed create still has its detection line.
    MacLog(QStringLiteral("%1. new file detected: .%2 at sector: %3")
               .arg(recovered_ + 1)
               .arg(ext)
               .arg(deviceSector));
    if (fd < 0) {
        MacLog(QStringLiteral("Error creating file: %1 (%2)").arg(path, systemErrorWords(error)));
        writeFailed(path, error);
        return;
    }
    filelist_.append(path);
    file_ = std::make_unique<OutFile>();
    file_->handle = platform::FileHandle(fd);
    // The file's place in filelist_, which rename and finishFile use to find its path.
    file_->index = filelist_.size() - 1;
    file_->number = number_;
    file_->ext = ext;
    file_->start = deviceSector;
    file_->followed = stream;
    file_->limit = length;
    // What one step appends at most before it writes the file.
    file_->pending.reserve(std::min(kWriteChunk, std::size_t{perRun_ + kLookAhead} * sectorBytes_));
}

// Counts bytes in length whether or not a later write succeeds. A broken file takes nothing more.
void ScanLoop::append(OutFile& file, const std::uint8_t* data, std::size_t length) {
    if (length == 0 || file.broken)
        return;
    file.pending.insert(file.pending.end(), data, data + length);
    file.length += static_cast<std::int64_t>(length);
    if (file.pending.size() >= kWriteChunk)
        flush(file);
}

// A short write marks the file broken with errno as the reason. pending is cleared either way, so
// bytes that failed are dropped and never retried.
void ScanLoop::flush(OutFile& file) {
    if (file.pending.empty())
        return;
    if (!file.broken) {
        const std::size_t wrote = writeSome(file, file.pending.data(), file.pending.size());
        file.written += static_cast<std::int64_t>(wrote);
        if (wrote < file.pending.size()) {
            file.broken = true;
            file.error = errno;
        }
    }
    file.pending.clear();
}

void ScanLoop::flushAll() {
    if (file_)
        flush(*file_);
    for (const auto& running : running_)
        flush(*running);
}

// Returns the bytes written before the first failure. EINTR is retried, and a write of 0 bytes is
// reported as ENOSPC so the file has a reason to show.
std::size_t ScanLoop::writeSome(OutFile& file, const std::uint8_t* data, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(file.handle.get(), data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Counts a file that could not be created or was removed. Only the first write problem of the
// scan, a failure or a cut, raises firstWriteError; false there means the file was not cut.
bool ScanLoop::writeFailed(const QString& path, int error) {
    ++writeFailures_;
    if (writeFailures_ + cutFiles_ == 1 && events_.firstWriteError)
        events_.firstWriteError(path, systemErrorText(error), false);
    return false;
}

void ScanLoop::discard(OutFile& file) {
    // Only the newest file is ever removed (see endOrRun), so no other index moves.
    const QString path = filelist_.takeAt(file.index);
    MacLog(QStringLiteral("Error writing file: %1 (%2); nothing of it was written, the file is "
                          "removed")
               .arg(path, systemErrorWords(file.error)));
    ::unlink(platform::nativePath(path).constData());
    writeFailed(path, file.error);
}

// Gives the file a new extension under the first free name from its own number up. Example:
// "f005.JPG" turning into TIF, with "f005.TIF" taken, becomes "f006.TIF", and number_ rises to at
// least 6. If the rename fails, the file keeps its name.
void ScanLoop::rename(OutFile& file, const QString& ext) {
    std::int32_t number = file.number;
    const QString to = getUniqueFileName(settings_.destination, settings_.prefix, number, ext);
    QString error;
    QString& path = filelist_[file.index];
    if (!platform::renameNoReplace(path, to, &error)) {
        MacLog(QStringLiteral("Error renaming %1 to %2: %3").arg(path, to, error));
        return;
    }
    number_ = std::max(number_, number);
    file.number = number;
    path = to;
}

// Takes an empty pointer too, and counts a file as recovered only when finishFile keeps it.
void ScanLoop::finish(std::unique_ptr<OutFile> file) {
    if (file && finishFile(*file)) {
        ++recovered_;
        if (events_.recoveredChanged)
            events_.recoveredChanged(recovered_);
    }
}

// Returns false only when the file was removed because nothing of it was written. A broken file
// that holds bytes is kept and reported as cut. A kept file may be renamed by the photo detector
// or by compound-document typing, then is reported through fileFinished.
bool ScanLoop::finishFile(OutFile& file) {
    MacLog(QStringLiteral("Closing last file"));
    // Short files are padded with zeros up to kMinFileSize. A broken file is not padded, since
    // append would drop the bytes.
    if (file.length < kMinFileSize && !file.broken) {
        const std::vector<std::uint8_t> zeros(static_cast<std::size_t>(kMinFileSize - file.length));
        append(file, zeros.data(), zeros.size());
    }
    flush(file);
    const int closeError = file.handle.close() ? 0 : errno;
    // A close failure breaks the file like a write failure, unless a write failure's reason is
    // already recorded.
    if (!file.broken && closeError != 0) {
        file.broken = true;
        file.error = closeError;
    }
    if (file.broken) {
        if (file.written == 0) {
            discard(file);
            return false;
        }
        // The destination filled up or refused the rest: what the file holds (its start) is
        // kept, and said to be cut short.
        ++cutFiles_;
        MacLog(QStringLiteral("Error writing file: %1 (%2); the file is cut short at %3 bytes")
                   .arg(filelist_[file.index], systemErrorWords(file.error))
                   .arg(file.written));
        if (writeFailures_ + cutFiles_ == 1 && events_.firstWriteError)
            events_.firstWriteError(filelist_[file.index], systemErrorText(file.error), true);
    }

    if (settings_.scanType == kScanPhotos) {
        // Every finished file of a photo scan goes to the photo detector, cut ones too, and it may
        // propose another extension.
        det_.imgdet.finishFile(filelist_[file.index]);
        const QString newExt = det_.imgdet.newExtension().mid(1);  // without its point
        if (!newExt.isEmpty()) {
            MacLog(QStringLiteral("ImgDet filename changed to: %1").arg(newExt));
            rename(file, newExt);
        }
    }
    // MOF files are typed by their storage only when detectOLE is set, and never get a thumbnail.
    const bool compound = file.ext == QLatin1String("MOF");
    if (compound && settings_.detectOLE) {
        MacLog(QStringLiteral("Detecting OLE Storage format..."));
        QString type;
        if (det_.filesigdb.detectStorageFile(filelist_[file.index], type)) {
            type = type.mid(type.startsWith(QLatin1Char('.')) ? 1 : 0);
            MacLog(QStringLiteral("OLE type detected: %1").arg(type));
            rename(file, type);
        }
    }
    MacLog(QStringLiteral("Creating thumbnail..."));
    if (events_.fileFinished)
        events_.fileFinished(static_cast<int>(file.index), settings_.thumbnails && !compound);
    return true;
}

// Finishes the open file first, then each running file in the order they began running.
void ScanLoop::finishScan() {
    finish(std::move(file_));
    std::vector<std::unique_ptr<OutFile>> running = std::move(running_);
    running_.clear();
    for (auto& file : running)
        finish(std::move(file));
}

// Writes pending bytes and closes every file without padding, renaming, reporting or removing any,
// and ignores close errors. The files stay in filelist_, and recovered_ goes back to 0.
void ScanLoop::abandon() {
    recovered_ = 0;
    if (file_)
        running_.push_back(std::move(file_));
    for (const auto& file : running_) {
        flush(*file);
        file->handle.close();
    }
}
