/*
 * Implements a sector device over a device node or image file with POSIX calls. openDevice opens
 * the path; after a refusal for rights it may ask the access broker, and adopt keeps a descriptor
 * only once it matches the device number from detection. readSectors and writeSectors turn sector
 * numbers into a byte span with span, run pread or pwrite through transferAll, and count the
 * sectors covered with sectorsDone, including a part sector at the medium's end. Raw CD mode reads
 * whole 2352-byte sectors into a staging buffer and copies out their data bytes. Every failure
 * goes through fail, which sets the three error fields and writes one log line.
 */
#include "mac/engine/GStorageDevice.h"

#include "mac/engine/Lang.h"
#include "mac/engine/SystemErrorText.h"
#include "platform/devices/HelperProtocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>

namespace mac {
namespace {

// This is the largest offset off_t holds; span keeps the offset, and the offset plus the length,
// at or below it, so the casts to off_t in the transfers cannot wrap.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Bytes transferred until done, the end of the medium or an error; nullopt when an error came
// before any byte. atEnd tells whether a transfer stopped short at the end of the medium.
template <typename Transfer>
std::optional<std::size_t> transferAll(std::size_t length, std::uint64_t offset, Transfer io,
                                       bool& atEnd) {
    atEnd = false;
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = io(done, static_cast<off_t>(offset + done));
        if (n < 0) {
            // An interrupted call transferred nothing, so it is repeated at the same position.
            if (errno == EINTR)
                continue;
            // ENOSPC after some bytes is taken as a write running into the medium's end, not as an
            // error; with no byte done it fails like any other error.
            if (errno == ENOSPC && done > 0)
                atEnd = true;
            // An error after some bytes still returns the partial count, so callers can report the
            // sectors that did go through.
            if (done == 0)
                return std::nullopt;
            break;
        }
        // A zero return means the end of the file or medium: with length 1024 and 700 bytes left,
        // done is 700 and atEnd is true.
        if (n == 0) {
            atEnd = true;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// Sectors a transfer of `done` bytes covered: whole sectors, and the part sector the medium
// ends with (a medium's size need not be a multiple of its sector size).
std::uint32_t sectorsDone(std::size_t done, std::uint64_t size, bool atEnd) {
    // Example with size 512: done 1300 with atEnd gives 2 whole sectors plus the part one, so 3;
    // without atEnd it gives 2, because a short transfer in mid-medium does not count its tail.
    const std::uint64_t whole = done / size;
    return static_cast<std::uint32_t>(atEnd && done % size != 0 ? whole + 1 : whole);
}

// The byte offset and length of count sectors of size bytes from first; nullopt when they
// do not fit a file offset.
std::optional<std::pair<std::uint64_t, std::uint64_t>> span(std::uint64_t first,
                                                            std::uint32_t count,
                                                            std::uint64_t size) {
    // Dividing first checks first * size without computing it; a size of 0 has no sectors and
    // would divide by zero.
    if (size == 0 || first > kMaxOffset / size)
        return std::nullopt;
    const std::uint64_t offset = first * size;
    // count is below 2^32 and the callers pass sizes that come from an int32, so this product
    // stays below 2^63. Example: first 10, count 4 and size 512 give offset 5120 and length 2048.
    const std::uint64_t length = std::uint64_t{count} * size;
    if (length > kMaxOffset - offset)
        return std::nullopt;
    return std::make_pair(offset, length);
}

}  // namespace

GStorageDevice::GStorageDevice(platform::AccessBroker* broker, std::ostream* log)
    : mBroker(broker), mLog(log ? log : &std::cerr) {}

GStorageDevice::~GStorageDevice() {
    // A device destroyed while open gives back its descriptor and its unbuffered-write state.
    closeDevice();
}

void GStorageDevice::setDeviceNumber(unsigned major, unsigned minor) {
    mDeviceNumber = DeviceNumber{major, minor};
}

void GStorageDevice::setBytesPerSector(std::int32_t n) {
    // Only an optical type enters raw CD mode, so mType must be set before this call. The data
    // size becomes 2048 while the gross size stays 2352, which is the difference rawCdMode tests,
    // and user data starts at byte 16 of each raw sector. Any other type or size goes to the base
    // class.
    if (mType == kDeviceTypeOptical && n == kRawCdSectorBytes) {
        mBytesPerSector = kRawCdDataBytes;
        mGrossBytesPerSector = kRawCdSectorBytes;
        mDataOfs = kRawCdDataOffset;
        return;
    }
    GCustomDevice::setBytesPerSector(n);
}

// Sets all three error fields and writes the English message as one log line. Returning false lets
// callers write return fail(...) in one step, and the error number is 0 unless one is passed.
bool GStorageDevice::fail(std::string message, QString text, int error) {
    mLastError = std::move(message);
    mLastErrorText = std::move(text);
    mLastErrno = error;
    *mLog << mLastError << "\n";
    return false;
}

// Keeps an open descriptor when it is the device found at detection.
bool GStorageDevice::adopt(int fd) {
    // The handle holds fd until the check below passes; only then is it released into
    // mFileDescriptor.
    platform::FileHandle handle(fd);
    // A device without a number from detection, such as an image file, is taken without this
    // check.
    if (mDeviceNumber) {
        struct stat st {};
        // The node must still be a block device with the major and minor found at detection; a
        // node replaced since then is refused, with error number 0.
        if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) ||
            ::major(st.st_rdev) != mDeviceNumber->major ||
            ::minor(st.st_rdev) != mDeviceNumber->minor)
            return fail(mFilePath + " is no longer the device that was chosen; not opened",
                        MacText("%1 is no longer the device that was chosen; not opened")
                            .arg(QString::fromStdString(mFilePath)));
    }
    mFileDescriptor = handle.release();
    // A good open clears the errors of any earlier failure.
    mLastError.clear();
    mLastErrorText.clear();
    mLastErrno = 0;
    return true;
}

bool GStorageDevice::openDevice(bool write, bool authorize) {
    // Any descriptor already open is closed first, so reopening in the other mode replaces it.
    closeDevice();
    const auto mode = write ? platform::AccessMode::Write : platform::AccessMode::Read;
    const char* word = platform::accessWord(mode);
    const int fd = ::open(mFilePath.c_str(), platform::deviceOpenFlags(mode));
    if (fd >= 0)
        return adopt(fd) && startWrites(write);

    const int e = errno;
    const QString node = QString::fromStdString(mFilePath);
    std::string message = "cannot open " + mFilePath + " for " + word + ": ";
    const QString cannotOpen = write ? MacText("cannot open %1 for writing: %2")
                                     : MacText("cannot open %1 for reading: %2");
    // EBUSY gets its own words because the cause is another user of the node, not missing rights.
    if (e == EBUSY)
        return fail(
            message + "it is in use (mounted or held by another program)",
            cannotOpen.arg(node, MacText("it is in use (mounted or held by another program)")), e);
    // Errors other than a refusal of rights fail at once; only EACCES and EPERM can lead on to the
    // broker.
    if (e != EACCES && e != EPERM)
        return fail(message + systemErrorWords(e).toStdString(),
                    cannotOpen.arg(node, systemErrorText(e)), e);
    // The attribute marks the device as refused for rights, whether or not the broker helps
    // afterwards.
    mAttr |= kAttrAccessRefused;
    message += systemErrorWords(e).toStdString() + "; " + word + " it needs " +
               (write ? "write" : "read") +
               " access to the node (run as root or as a member of the group that owns it,"
               " usually \"disk\")";
    QString text = cannotOpen.arg(
        node, systemErrorText(e) + QStringLiteral("; ") +
                  (write ? MacText("writing it needs write access to the node (run as root or as "
                                   "a member of the group that owns it, usually \"disk\")")
                         : MacText("reading it needs read access to the node (run as root or as "
                                   "a member of the group that owns it, usually \"disk\")")));
    // The broker is asked only when the caller allows it and there is a device number from
    // detection to pass to it.
    if (!authorize || !mDeviceNumber)
        return fail(message, text, e);

    platform::AccessBroker& broker = mBroker ? *mBroker : platform::systemAccessBroker();
    auto result =
        broker.requestAccess({mFilePath, mode, mDeviceNumber->major, mDeviceNumber->minor});
    // A descriptor from the broker goes through the same device-number check as one from a direct
    // open.
    if (result.answer == platform::BrokerAnswer::Granted && result.fd.get() >= 0)
        return adopt(result.fd.release()) && startWrites(write);
    // The broker's own words name the helper's reasons; they go to the log.
    const QString access =
        write ? MacText("%1 for writing").arg(node) : MacText("%1 for reading").arg(node);
    text += QStringLiteral("; ");
    switch (result.answer) {
        case platform::BrokerAnswer::Cancelled:
            text += MacText("the question for access to %1 was cancelled").arg(access);
            break;
        // Granted with no usable descriptor is worded the same as Failed.
        case platform::BrokerAnswer::Granted:  // without a descriptor
        case platform::BrokerAnswer::Failed:
            text += MacText("the access helper could not open %1").arg(access);
            break;
        case platform::BrokerAnswer::Refused:
            text += MacText("access to %1 was not granted").arg(access);
            break;
    }
    // The log line carries the broker's own message, while the error number stays the one from the
    // first open.
    return fail(message + "; " + result.message, text, e);
}

bool GStorageDevice::startWrites(bool write) {
    // The DirectWrites state is built on the descriptor just adopted and lives until closeDevice.
    if (write)
        mDirect.emplace(mFileDescriptor);
    return true;
}

void GStorageDevice::closeDevice() {
    // The unbuffered-write state is dropped first, while the descriptor it was built on is still
    // open.
    mDirect.reset();
    if (mFileDescriptor < 0)
        return;
    ::close(mFileDescriptor);
    // Setting -1 makes later calls see the device as closed and turns a second close into a no-op.
    mFileDescriptor = -1;
}

bool GStorageDevice::flushDevice() {
    // A device that is not open is reported with EBADF, as the system reports a closed descriptor.
    if (mFileDescriptor < 0)
        return fail(
            "cannot flush " + mFilePath + ": it is not open",
            MacText("cannot flush %1: it is not open").arg(QString::fromStdString(mFilePath)),
            EBADF);
    if (::fdatasync(mFileDescriptor) != 0) {
        const int e = errno;
        return fail("cannot flush " + mFilePath + ": " + systemErrorWords(e).toStdString(),
                    MacText("cannot flush %1: %2")
                        .arg(QString::fromStdString(mFilePath), systemErrorText(e)),
                    e);
    }
    return true;
}

std::uint32_t GStorageDevice::readSectors(std::span<std::uint8_t> buffer, std::uint64_t first,
                                          std::uint32_t count) {
    // Zero is the only failure value: a closed device, an empty request or an unset sector size
    // all read nothing.
    if (mFileDescriptor < 0 || count == 0 || mBytesPerSector <= 0)
        return 0;
    // Raw CD mode takes its own path because the medium is read in 2352-byte units while the
    // buffer gets 2048 bytes per sector.
    if (rawCdMode())
        return readRawCd(buffer, first, count);
    const std::uint64_t size = static_cast<std::uint64_t>(mBytesPerSector);
    const auto range = span(first, count, size);
    // The buffer must hold the whole request; a buffer that is too short reads nothing at all
    // rather than part of the request.
    if (!range || buffer.size() < range->second)
        return 0;
    bool atEnd = false;
    const auto done = transferAll(
        range->second, range->first,
        [&](std::size_t at, off_t pos) {
            return ::pread(mFileDescriptor, buffer.data() + at, range->second - at, pos);
        },
        atEnd);
    // An error before any byte reads as 0 sectors.
    if (!done)
        return 0;
    // Example with 512-byte sectors: a 3-sector read that meets the end after 1324 bytes counts 3
    // sectors, and the 212 bytes from 1324 to 1536 are zeroed below.
    const std::uint32_t n = sectorsDone(*done, size, atEnd);
    // The part of a last part sector beyond the medium's end reads as zeros.
    if (const std::uint64_t read = std::uint64_t{n} * size; read > *done)
        std::memset(buffer.data() + *done, 0, read - *done);
    return n;
}

std::uint32_t GStorageDevice::readRawCd(std::span<std::uint8_t> buffer, std::uint64_t first,
                                        std::uint32_t count) {
    // Offsets are counted in raw 2352-byte sectors: first 3 and count 2 read 4704 bytes from byte
    // 7056.
    const auto range = span(first, count, kRawCdSectorBytes);
    // A request must fit the 2000-sector staging buffer, and the caller's buffer needs only 2048
    // bytes per sector.
    if (!range || range->second > kRawCdStagingBytes ||
        buffer.size() < std::uint64_t{count} * kRawCdDataBytes)
        return 0;
    // The staging buffer is allocated on the first raw read and kept for later reads.
    if (mStaging.empty())
        mStaging.resize(kRawCdStagingBytes);
    bool atEnd = false;
    const auto done = transferAll(
        range->second, range->first,
        [&](std::size_t at, off_t pos) {
            return ::pread(mFileDescriptor, mStaging.data() + at, range->second - at, pos);
        },
        atEnd);
    if (!done)
        return 0;
    // Only whole raw sectors are handed on; a part raw sector at the end is dropped.
    const std::size_t n = *done / kRawCdSectorBytes;
    const std::size_t dataOfs = mDataOfs > 0 ? static_cast<std::size_t>(mDataOfs) : 0;
    // The data bytes of sector i start at i * 2352 + 16 in staging and go to i * 2048 in the
    // buffer.
    for (std::size_t i = 0; i < n; ++i)
        std::memcpy(buffer.data() + i * kRawCdDataBytes,
                    mStaging.data() + i * kRawCdSectorBytes + dataOfs, kRawCdDataBytes);
    return static_cast<std::uint32_t>(n);
}

std::uint32_t GStorageDevice::writeSectors(std::span<const std::uint8_t> buffer,
                                           std::uint64_t first, std::uint32_t count) {
    // Raw CD mode is read-only, so a write to it returns 0 sectors.
    if (mFileDescriptor < 0 || rawCdMode() || count == 0 || mBytesPerSector <= 0)
        return 0;
    const std::uint64_t size = static_cast<std::uint64_t>(mBytesPerSector);
    const auto range = span(first, count, size);
    if (!range || buffer.size() < range->second)
        return 0;
    // A medium ends where it ends: an image file is never made longer by a write.
    std::uint64_t length = range->second;
    bool clipped = false;
    struct stat st {};
    // Only a regular file (an image) is clipped to its size; other nodes end where the system
    // stops the write.
    if (::fstat(mFileDescriptor, &st) == 0 && S_ISREG(st.st_mode)) {
        const auto end = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
        // A write that starts at or past the file's end writes nothing.
        if (range->first >= end)
            return 0;
        // Example: a 1300-byte image with 512-byte sectors, first 0 and count 3: length 1536 is
        // cut to 1300 and clipped is true.
        clipped = end - range->first < length;
        length = std::min(length, end - range->first);
    }
    bool atEnd = false;
    const auto done = transferAll(
        length, range->first,
        [&](std::size_t at, off_t pos) {
            for (;;) {
                const std::size_t rest = length - at;
                // prepare runs before each pwrite, including the ones after a partial write, with
                // the bytes still to go and their offset.
                if (mDirect)
                    mDirect->prepare(buffer.data() + at, rest, static_cast<std::uint64_t>(pos));
                const ssize_t n = ::pwrite(mFileDescriptor, buffer.data() + at, rest, pos);
                // When refusedDirect accepts the errno of a failed write, the same bytes are
                // written again; any other failure is returned to transferAll.
                if (n < 0 && mDirect && mDirect->refusedDirect(errno))
                    continue;  // the device takes this write through the cache only
                return n;
            }
        },
        atEnd);
    // A clipped write that reached the file's end counts its last part sector: 1300 of 1300 bytes
    // gives 3 sectors, not 2.
    return done ? sectorsDone(*done, size, atEnd || (clipped && *done == length)) : 0;
}

}  // namespace mac
