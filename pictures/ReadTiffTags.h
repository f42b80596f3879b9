#pragma once
// The structure of a TIFF file: the header with its byte order and the chain of image file
// directories (IFDs), each with its tag entries and its strip table. Every value is read through
// the bounds-checked readers; nothing beyond the stream's end is ever read.

#include "platform/base/TiffTypes.h"

#include <QtGlobal>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QIODevice;

// One 12-byte directory entry; value holds the entry's last four bytes as stored.
struct TTiffEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::array<std::uint8_t, 4> value{};
};

struct TTiffStrip {
    std::uint32_t offset = 0;
    std::uint32_t byteCount = 0;
};

class TFileTiff;

// One image file directory.
class TGraphicTiff {
public:
    explicit TGraphicTiff(const TFileTiff& file) : file_(file) {}

    std::uint16_t entryCount = 0;
    bool error = false;  // an entry, the strip table or a value was unreadable
    std::uint64_t positionAfterEntries = 0;
    std::vector<TTiffEntry> entries;
    std::uint32_t nextIfd = 0;
    std::vector<TTiffStrip> strips;

    // The last entry with the tag, or none.
    const TTiffEntry* entry(std::uint16_t tag) const;
    // Entry i of the strip table, none beyond its length.
    const TTiffStrip* strip(std::size_t i) const;
    // The first count values of an entry, each read by the entry's type in the file's byte order:
    // inside the entry when they fit in its four bytes, else at the offset it holds. Nothing when
    // the entry has fewer values, a type without integer values, or the bytes are not there.
    std::optional<std::vector<std::uint32_t>> values(const TTiffEntry& e, std::size_t count) const;
    std::optional<std::uint32_t> firstValue(const TTiffEntry& e) const;

    const TFileTiff& file() const { return file_; }

private:
    const TFileTiff& file_;
};

class TFileTiff {
public:
    // Directories beyond this many are neither read nor decoded; it also ends a chain whose
    // offsets never repeat but never end.
    static constexpr std::size_t kMaxDirectories = 256;

    TFileTiff() = default;
    TFileTiff(const TFileTiff&) = delete;
    TFileTiff& operator=(const TFileTiff&) = delete;

    // Parses header and directories of the stream from its current position, which counts as
    // offset 0. An empty stream clears everything. The stream must stay open while the file is
    // used. Returns valid().
    bool Parse(QIODevice& stream);

    bool valid() const { return valid_; }
    TTiffByteOrder byteOrder() const { return byteOrder_; }
    std::uint64_t size() const { return size_; }
    const std::vector<std::unique_ptr<TGraphicTiff>>& directories() const { return directories_; }

    // Bytes at an offset of the file; nothing when they are not all inside the stream.
    std::optional<std::vector<std::uint8_t>> read(std::uint64_t offset, std::uint64_t length) const;
    // An unsigned value of 1, 2 or 4 bytes in the file's byte order.
    std::optional<std::uint32_t> number(std::span<const std::uint8_t> bytes, std::size_t offset,
                                        std::size_t width) const;

private:
    void clear();
    std::unique_ptr<TGraphicTiff> readDirectory(std::uint64_t offset) const;
    void readStripTable(TGraphicTiff& dir) const;

    QIODevice* stream_ = nullptr;
    qint64 base_ = 0;
    std::uint64_t size_ = 0;
    TTiffByteOrder byteOrder_ = TTiffByteOrder::LittleEndian;
    bool valid_ = false;
    std::vector<std::unique_ptr<TGraphicTiff>> directories_;
};
