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
                        errno = 0;
                        wrote = platform::writeAll(out.get(), buffer.data(), got);
                        if (!wrote)
                            writeError = errno != 0 ? errno : ENOSPC;
                    }
                } else {
                    readFailed = true;
                }
                cancelled = progress != nullptr && progress->Cancelled;
                more = wrote && !readFailed && got == kCopyChunk && !cancelled;
            }
        }
        if (!out.close() && writeError == 0)
            writeError = errno != 0 ? errno : EIO;

        if (writeError != 0) {
            // A copy cut short by a full or failing work folder is of no use and would keep
            // the room the next files need.
            ::unlink(nativePath.constData());
            return writeFailure(writeError);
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
