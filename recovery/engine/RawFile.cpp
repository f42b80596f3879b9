#include "recovery/engine/RawFile.h"

#include "platform/FileIo.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/DeviceReads.h"
#include "recovery/engine/FormatText.h"
#include "recovery/engine/RecoveredCopy.h"
#include "recovery/engine/ScanHost.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/devices.h"
#include "recovery/engine/diskfs.h"
#include "recovery/engine/helpers.h"
#include "recovery/engine/statusdlg.h"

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

void showWarning(const QString& text) {
    ShowPromptDialog(text, TMsgDlgType::Warning, platform::PromptButtons::Ok);
}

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
    if (drive == nullptr || drive->device() == nullptr)
        return false;
    TDevice& device = *drive->device();
    CacheForCopy cache(device);
    scanHost().PumpMessages();

    const QString path = recoveredCopyPath(folder, name);
    if (!isPlainName(name)) {
        DebugLog(QStringLiteral("TRawFile.saveTo: refused name \"%1\"").arg(name));
        showWarning(
            FormatText(TranslateText("Could not write to destination file: %s"), {fmtStr(path)}));
        return false;
    }

    try {
        std::vector<std::uint8_t> buffer(kCopyChunk);
        // Private to the user, never executable, never through a link planted in the folder.
        FileHandle out(::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        bool writeFailed = out.get() < 0;
        bool readFailed = false;
        bool cancelled = false;
        ReadCursor cursor(*drive, startSector,
                          static_cast<std::uint64_t>(std::max<std::int64_t>(size, 0)));

        if (!writeFailed && size > 0) {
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
                        wrote = platform::writeAll(out.get(), buffer.data(), got);
                        writeFailed = !wrote;
                    }
                } else {
                    readFailed = true;
                }
                cancelled = progress != nullptr && progress->Cancelled;
                more = wrote && !writeFailed && !readFailed && got == kCopyChunk && !cancelled;
            }
        }
        if (!out.close())
            writeFailed = true;

        if (writeFailed) {
            showWarning(FormatText(TranslateText("Could not write to destination file: %s"),
                                   {fmtStr(path)}));
            return false;
        }
        if (readFailed) {
            showWarning(FormatText(
                TranslateText("Could not read source file! (device: %s, sector: %d, size: %d)"),
                {fmtStr(device.name), fmtUInt(startSector), fmtInt(size)}));
            return false;
        }
        if (cancelled && cursor.position() < static_cast<std::uint64_t>(size)) {
            // The copy is cut short: it is not a complete file.
            DebugLog(QStringLiteral("TRawFile.saveTo: %1 cancelled after %2 of %3 bytes")
                         .arg(name)
                         .arg(cursor.position())
                         .arg(size));
            return false;
        }
        return true;
    } catch (const std::bad_alloc&) {
        DebugLog(QStringLiteral("TRawFile.saveTo: out of memory copying %1").arg(name));
        return false;
    }
}
