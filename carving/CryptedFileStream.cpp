/*
 * Reads and writes a file through a QFile, passing the bytes through the sigscramble transform
 * while the scrambled flag is set. Writes scramble a copy of the data, and reads unscramble the
 * data in place once it has arrived. Because open clears the flag, a caller sets it after opening.
 * Read mode goes through openRegularFile.
 */
#include "carving/CryptedFileStream.h"

#include "carving/SigScramble.h"
#include "platform/base/FileIo.h"

#include <unistd.h>

#include <vector>

bool TCryptedFileStream::open(const QString& fileName, Mode mode) {
    // Reopening closes the previous file first and drops its flag, so one stream can be reused
    // across files.
    close();
    scrambled_ = false;
    file_.setFileName(fileName);
    if (mode == Mode::Write)
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Only a regular file is read: a FIFO or a link to a device must not stall the reader.
    std::string error;
    platform::FileHandle fd(
        platform::openRegularFile(QFile::encodeName(fileName).toStdString(), error));
    // If QFile fails to adopt the descriptor, the FileHandle still owns it and closes it on
    // return.
    if (fd.get() < 0 || !file_.open(fd.get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return false;
    fd.release();  // the file closes it now
    return true;
}

void TCryptedFileStream::close() {
    if (file_.isOpen())
        file_.close();
}

std::size_t TCryptedFileStream::read(std::span<std::uint8_t> out) {
    if (out.empty())
        return 0;
    const qint64 got =
        file_.read(reinterpret_cast<char*>(out.data()), static_cast<qint64>(out.size()));
    if (got <= 0)
        return 0;
    const auto n = static_cast<std::size_t>(got);
    // Only the n bytes actually read are unscrambled; the rest of out is left as it was.
    if (scrambled_)
        sigscramble::unscrambleInPlace(out.first(n));
    return n;
}

bool TCryptedFileStream::write(std::span<const std::uint8_t> data) {
    if (data.empty())
        return true;
    qint64 written = 0;
    if (scrambled_) {
        // The copy keeps the caller's const data unscrambled.
        std::vector<std::uint8_t> copy(data.begin(), data.end());
        sigscramble::scrambleInPlace(copy);
        written = file_.write(reinterpret_cast<const char*>(copy.data()),
                              static_cast<qint64>(copy.size()));
    } else {
        written = file_.write(reinterpret_cast<const char*>(data.data()),
                              static_cast<qint64>(data.size()));
    }
    return written == static_cast<qint64>(data.size());
}

bool TCryptedFileStream::seek(std::int64_t position) {
    if (position < 0)
        return false;
    return file_.seek(position);
}
