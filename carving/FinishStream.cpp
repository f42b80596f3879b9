/*
 * Serves reads from a recovered copy through four 64 KiB blocks, reused in rotation, with
 * lastBlock_ as a fast path for repeated hits on one block. bytesAt is where ranges are checked
 * and data is fetched. u16At and u32At decode its bytes in the current byte order, and the
 * readU16, readU32 and read variants add the moving position. open must come first: it records the
 * size and invalidates every cached block.
 */
#include "carving/FinishStream.h"

#include "platform/base/TiffTypes.h"

#include <algorithm>

bool FinishStream::open(const QString& path) {
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    size_ = file_.size();
    position_ = 0;
    // Invalidating the slots keeps a reopened stream from serving blocks of the previous file.
    for (Block& b : blocks_)
        b.index = -1;
    lastBlock_ = nullptr;
    return true;
}

bool FinishStream::seek(std::int64_t pos) {
    // pos equal to size is accepted: the position may sit at the end, where reads return nothing.
    if (pos < 0 || pos > size_)
        return false;
    position_ = pos;
    return true;
}

const FinishStream::Block* FinishStream::block(std::int64_t index) {
    if (lastBlock_ && lastBlock_->index == index)
        return lastBlock_;
    for (const Block& b : blocks_) {
        if (b.index == index) {
            lastBlock_ = &b;
            return lastBlock_;
        }
    }
    // On a miss the next slot in rotation is overwritten, however recently it was used.
    Block& slot = blocks_[nextBlock_];
    nextBlock_ = (nextBlock_ + 1) % blocks_.size();
    // Invalidated before reading, so a failed read leaves no slot claiming partial data under an
    // index.
    slot.index = -1;
    const std::int64_t start = index * kBlockSize;
    // The last block is shorter: with size 100000, block 1 starts at 65536 and holds 34464 bytes.
    const std::int64_t length = std::min(kBlockSize, size_ - start);
    if (length <= 0 || !file_.seek(start))
        return nullptr;
    slot.data.resize(static_cast<std::size_t>(length));
    std::int64_t got = 0;
    // QFile may return fewer bytes than asked, so the loop reads until the block is complete.
    while (got < length) {
        const qint64 n = file_.read(reinterpret_cast<char*>(slot.data.data()) + got, length - got);
        if (n <= 0)
            return nullptr;
        got += n;
    }
    slot.index = index;
    lastBlock_ = &slot;
    return lastBlock_;
}

bool FinishStream::bytesAt(std::int64_t offset, std::span<std::uint8_t> out) {
    const auto length = static_cast<std::int64_t>(out.size());
    // Written as length > size_ - offset so the check cannot overflow offset + length.
    if (offset < 0 || offset > size_ || length > size_ - offset)
        return false;
    // Most reads fall into the block read last (the end finders step through a file byte by
    // byte).
    if (lastBlock_ && offset / kBlockSize == lastBlock_->index &&
        offset % kBlockSize + length <= static_cast<std::int64_t>(lastBlock_->data.size())) {
        std::copy_n(lastBlock_->data.begin() + static_cast<std::ptrdiff_t>(offset % kBlockSize),
                    out.size(), out.begin());
        return true;
    }
    // A span crossing a block boundary is copied in pieces: offset 65530 with 10 bytes takes 6
    // bytes from block 0 and 4 from block 1.
    std::size_t done = 0;
    while (done < out.size()) {
        const std::int64_t at = offset + static_cast<std::int64_t>(done);
        const Block* b = block(at / kBlockSize);
        if (!b)
            return false;
        const auto inBlock = static_cast<std::size_t>(at % kBlockSize);
        const std::size_t n = std::min(out.size() - done, b->data.size() - inBlock);
        std::copy_n(b->data.begin() + static_cast<std::ptrdiff_t>(inBlock), n,
                    out.begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }
    return true;
}

std::optional<std::uint32_t> FinishStream::decode(std::span<const std::uint8_t> bytes,
                                                  std::size_t offset, std::size_t width) const {
    return tiffUnsigned(
        bytes, offset, width,
        order_ == kIntelOrder ? TTiffByteOrder::LittleEndian : TTiffByteOrder::BigEndian);
}

std::optional<std::uint16_t> FinishStream::u16At(std::int64_t offset) {
    std::array<std::uint8_t, 2> raw{};
    if (!bytesAt(offset, raw))
        return std::nullopt;
    return static_cast<std::uint16_t>(*decode(raw, 0, 2));
}

std::optional<std::uint32_t> FinishStream::u32At(std::int64_t offset) {
    std::array<std::uint8_t, 4> raw{};
    if (!bytesAt(offset, raw))
        return std::nullopt;
    return decode(raw, 0, 4);
}

std::optional<std::uint16_t> FinishStream::readU16() {
    const auto v = u16At(position_);
    if (v)
        position_ += 2;
    return v;
}

std::optional<std::uint32_t> FinishStream::readU32() {
    const auto v = u32At(position_);
    if (v)
        position_ += 4;
    return v;
}

std::size_t FinishStream::read(std::span<std::uint8_t> out) {
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(out.size()), size_ - position_));
    if (n == 0 || !bytesAt(position_, out.first(n)))
        return 0;
    position_ += static_cast<std::int64_t>(n);
    return n;
}
