#pragma once
// A file stream that passes the bytes it reads or writes through the signature database's
// scramble transform while its flag is set, and leaves them alone while it is clear.

#include <QFile>
#include <QString>
#include <cstdint>
#include <span>

class TCryptedFileStream {
public:
    enum class Mode { Read, Write };

    TCryptedFileStream() = default;
    TCryptedFileStream(const TCryptedFileStream&) = delete;
    TCryptedFileStream& operator=(const TCryptedFileStream&) = delete;

    // Opens the file (Write creates or truncates it); the flag starts clear.
    bool open(const QString& fileName, Mode mode);
    void close();
    bool isOpen() const { return file_.isOpen(); }

    void setScrambled(bool on) { scrambled_ = on; }
    bool scrambled() const { return scrambled_; }

    // Reads up to out.size() bytes; returns the number read (0 at the end or on an error).
    std::size_t read(std::span<std::uint8_t> out);
    // Writes all bytes; false when the file took fewer.
    bool write(std::span<const std::uint8_t> data);
    bool seek(std::int64_t position);
    std::int64_t position() const { return file_.pos(); }
    std::int64_t size() const { return file_.size(); }
    QString errorString() const { return file_.errorString(); }

private:
    QFile file_;
    bool scrambled_ = false;
};
