#pragma once
// A new fill file of the free-space wipe as the method's passes write it, so that the free space
// is written once per pass and never first with zeros.
//
// Writes that reach past what the file holds take free space. They go through the cache in
// pieces of 65,536 bytes (then 8,192, 1,024, 128 and single bytes for a shorter rest), and the
// first piece the volume does not take whole ends the fill: from then on every write is refused,
// since a file system may take smaller writes after a refusal without keeping them. A stretch the
// passes skip over (the zero-and-skip methods) is written with zeros before the write behind it,
// and the rest of the intended size is written with zeros at the first flush, so that every byte of
// the file was written as the fill used to write it. After a refusal, settle() lets the passes run
// again over what the file holds.
//
// A pass is put on the medium when the method needs it there: before the next pass overwrites it
// (the flush a pass ends with is made at the next pass's first write). The last pass of a fill
// file is left to the flush of the whole volume that ends the fill, not flushed file by file.

#include <QString>
#include <cstdint>
#include <functional>

#include "wiper/engine/passes/FdWipeFile.h"

class FillWipeFile : public WipeFile {
public:
    // fd: the new, empty fill file (not owned); size: the bytes it is to take; taken: told of
    // every stretch of free space the file took.
    FillWipeFile(int fd, std::uint64_t size, std::function<void(std::uint64_t)> taken);

    std::int64_t write(const std::uint8_t* data, std::size_t length) override;
    bool seek(std::uint64_t offset) override;
    bool flush() override;
    QString lastError() const override { return lastError_; }

    // The volume refused a piece; refusalError() is the system's error number (0: it wrote
    // nothing and gave no error).
    bool refused() const { return refused_; }
    int refusalError() const { return refusalError_; }
    // The bytes the file holds.
    std::uint64_t extent() const { return extent_; }
    // After a refusal: writes within the extent are taken again, none past it.
    void settle();
    // True while the last pass written is not known to be on the medium.
    bool flushOwed() const { return owed_; }
    // Called after every successful flush of the file (see FdWipeFile::setAfterFlush).
    void setAfterFlush(std::function<bool()> afterFlush) {
        file_.setAfterFlush(std::move(afterFlush));
    }

private:
    // Takes free space at the extent from data (zeros when null); the bytes taken, -1 when the
    // first piece was refused.
    std::int64_t take(const std::uint8_t* data, std::size_t length);
    bool fillTo(std::uint64_t end);
    // Makes the flush the last pass asked for; false with lastError.
    bool payFlush();

    FdWipeFile file_;
    std::uint64_t size_;
    std::function<void(std::uint64_t)> taken_;
    std::uint64_t position_ = 0;
    std::uint64_t extent_ = 0;
    bool refused_ = false;
    bool settled_ = false;
    bool owed_ = false;
    int refusalError_ = 0;
    QString lastError_;
};
