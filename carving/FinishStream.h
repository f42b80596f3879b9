#pragma once
// A read-only view of a recovered copy for photo finishing: random access through a small block
// cache, multi-byte values in the byte order of the file, every read checked against the copy's
// length. Nothing is ever read from outside the copy.

#include <QFile>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class FinishStream {
public:
    static constexpr std::uint16_t kIntelOrder = 0x4949;     // "II": little-endian
    static constexpr std::uint16_t kMotorolaOrder = 0x4D4D;  // "MM": big-endian

    FinishStream() = default;
    FinishStream(const FinishStream&) = delete;
    FinishStream& operator=(const FinishStream&) = delete;

    // Opens the file read-only; false when it cannot be opened.
    bool open(const QString& path);

    std::int64_t size() const { return size_; }
    std::int64_t position() const { return position_; }
    // Moves the position; false (position unchanged) when pos lies outside 0..size.
    bool seek(std::int64_t pos);

    // "II" reads values little-endian; any other order big-endian.
    void setByteOrder(std::uint16_t order) { order_ = order; }
    std::uint16_t byteOrder() const { return order_; }

    // Values at the position, which then moves past them; nullopt (position unchanged) when
    // fewer bytes remain or the file cannot be read.
    std::optional<std::uint16_t> readU16();
    std::optional<std::uint32_t> readU32();
    // Reads up to out.size() bytes from the position and moves past them; the count read.
    std::size_t read(std::span<std::uint8_t> out);

    // Values and bytes at an absolute offset; the position does not move.
    std::optional<std::uint16_t> u16At(std::int64_t offset);
    std::optional<std::uint32_t> u32At(std::int64_t offset);
    bool bytesAt(std::int64_t offset, std::span<std::uint8_t> out);

    // A value of width 1, 2 or 4 at offset within bytes, in the stream's byte order.
    std::optional<std::uint32_t> decode(std::span<const std::uint8_t> bytes, std::size_t offset,
                                        std::size_t width) const;

private:
    static constexpr std::int64_t kBlockSize = 64 * 1024;
    struct Block {
        std::int64_t index = -1;
        std::vector<std::uint8_t> data;
    };

    const Block* block(std::int64_t index);

    QFile file_;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    std::uint16_t order_ = kIntelOrder;
    std::array<Block, 4> blocks_;
    std::size_t nextBlock_ = 0;
    const Block* lastBlock_ = nullptr;
};
