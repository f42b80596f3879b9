#include "recovery/engine/RawFile.h"

#include "platform/base/FileIo.h"
#include "platform/base/FormatText.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/DeviceReads.h"
#include "recovery/engine/RecoveredCopy.h"
#include "recovery/engine/RecoveredCopyFailures.h"
#include "recovery/engine/ScanHost.h"
#include "recovery/engine/StatusDialogModel.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/devices.h"
#include "recovery/engine/diskfs.h"
#include "recovery/engine/helpers.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t kCopyChunk = 131072;

// A name that stays inside the folder it is joined to.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// The device's cache is on while a found file is copied and off again afterwards, whatever
// happens in between.
class CacheForCopy {
public:
    explicit CacheForCopy(TDevice& device) : device_(device) { setCacheAllowed(device_, true); }
    ~CacheForCopy() { setCacheAllowed(device_, false); }
    CacheForCopy(const CacheForCopy&) = delete;
    CacheForCopy& operator=(const CacheForCopy&) = delete;

private:
    TDevice& device_;
};

// Writes as much of data as the file takes; the bytes written. When that is less than length,
// error tells why (a write that takes nothing counts as a full folder).
std::size_t writeSome(int fd, const std::uint8_t* data, std::size_t length, int& error) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 && errno != 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

using platform::FileHandle;

}  // namespace

TRawFile::ReadCursor::ReadCursor(TCustomDrive& drive, std::uint64_t startSector, std::uint64_t size)
    : drive_(drive),
      startSector_(startSector),
      size_(size),
      sectorBytes_(drive.device()->bytesPerSector),
      sector_(sectorBytes_) {}

bool TRawFile::ReadCursor::read(std::span<std::uint8_t> dest, std::size_t& got) {
    got = 0;
    if (position_ >= size_)
        return position_ == size_;
    if (sectorBytes_ == 0)
        return false;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), size_ - position_));
    while (got < want) {
        const std::uint64_t sector = startSector_ + position_ / sectorBytes_;
        const std::size_t within = static_cast<std::size_t>(position_ % sectorBytes_);
        if (!drive_.readVolumeSectors(sector, 1, true, sector_))
            return false;
        const std::size_t take = std::min<std::size_t>(sectorBytes_ - within, want - got);
        std::memcpy(dest.data() + got, sector_.data() + within, take);
        position_ += take;
        got += take;
    }
    return true;
}

bool TRawFile::saveTo(const QString& folder, TStatusDialog* progress) {
    copyFailure.clear();
    if (drive == nullptr || drive->device() == nullptr) {
        copyFailure = TranslateText(QStringLiteral("The medium is not available."));
        return false;
    }
    TDevice& device = *drive->device();
    CacheForCopy cache(device);
    scanHost().PumpMessages();

    const QString path = recoveredCopyPath(folder, name);
    auto writeFailureFor = [&](const QString& reason) {
        reportCopyFailure(
            *this,
            FormatText(TranslateText("Could not write to destination file: %s"), {fmtStr(path)}) +
                QStringLiteral("\n") + reason,
            FormatText(TranslateText(QStringLiteral("Could not write to the work folder: %s")),
                       {fmtStr(reason)}));
        return false;
    };
    auto writeFailure = [&](int code) {
        return writeFailureFor(QString::fromLocal8Bit(std::strerror(code)));
    };
    if (!isPlainName(name)) {
        DebugLog(QStringLiteral("TRawFile.saveTo: refused name \"%1\"").arg(name));
        return writeFailureFor(TranslateText(QStringLiteral("The name is not valid.")));
    }

    try {
        std::vector<std::uint8_t> buffer(kCopyChunk);
        // Private to the user, never executable, never through a link planted in the folder.
        const QByteArray nativePath = QFile::encodeName(path);
        FileHandle out(::open(nativePath.constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() < 0)
            return writeFailure(errno);
        int writeError = 0;
        std::uint64_t written = 0;
        bool readFailed = false;
        bool cancelled = false;
        ReadCursor cursor(*drive, startSector,
                          static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)));

        if (size > 0) {
            bool more = true;
            while (more) {
                std::size_t got = 0;
                const bool readOk = cursor.read(buffer, got);
                if (progress != nullptr) {
                    progress->ProgressStep = static_cast<std::int64_t>(got);
                    progress->Step();
                }
                bool wrote = false;
                if (readOk) {
                    if (got > 0) {
                        const std::size_t done =
                            writeSome(out.get(), buffer.data(), got, writeError);
                        written += done;
                        wrote = done == got;
                    }
                } else {
                    readFailed = true;
                }
                cancelled = progress != nullptr && progress->Cancelled;
                more = wrote && !readFailed && got == kCopyChunk && !cancelled;
            }
        }
        if (!out.close()) {
            // What the folder holds of a copy whose closing failed is not known.
            ::unlink(nativePath.constData());
            return writeFailure(writeError != 0 ? writeError : errno != 0 ? errno : EIO);
        }

        if (writeError != 0) {
            // Of a copy that got nothing there is nothing to keep.
            if (written == 0) {
                ::unlink(nativePath.constData());
                return writeFailure(writeError);
            }
            // The work folder stopped taking writes (it is full, or the file reached the
            // largest size allowed): what the copy holds, the file's start, is kept as the
            // recovered file, cut short.
            const QString reason = QString::fromLocal8Bit(std::strerror(writeError));
            DebugLog(QStringLiteral("TRawFile.saveTo: %1 cut short at %2 of %3 bytes: %4")
                         .arg(name)
                         .arg(written)
                         .arg(size)
                         .arg(reason));
            size = static_cast<std::int64_t>(written);
            reportCopyCut(
                *this,
                FormatText(TranslateText("Could not write to destination file: %s"),
                           {fmtStr(path)}) +
                    QStringLiteral("\n") + reason + QStringLiteral("\n") +
                    FormatText(TranslateText(QStringLiteral(
                                   "The copy is cut short: only its first %d bytes were written. "
                                   "They are kept and can be saved.")),
                               {fmtInt(size)}),
                reason);
            return true;
        }
        if (readFailed) {
            reportCopyFailure(
                *this,
                FormatText(
                    TranslateText("Could not read source file! (device: %s, sector: %d, size: %d)"),
                    {fmtStr(device.name), fmtUInt(startSector), fmtInt(size)}),
                TranslateText(QStringLiteral("A sector of the medium could not be read.")));
            return false;
        }
        if (cancelled && cursor.position() < static_cast<std::uint64_t>(size)) {
            // The copy is cut short: it is not a complete file.
            DebugLog(QStringLiteral("TRawFile.saveTo: %1 cancelled after %2 of %3 bytes")
                         .arg(name)
                         .arg(cursor.position())
                         .arg(size));
            copyFailure = TranslateText(
                QStringLiteral("Reading was cancelled before the copy was complete."));
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        DebugLog(QStringLiteral("TRawFile.saveTo: out of memory copying %1").arg(name));
        return writeFailure(ENOMEM);
    }
}
