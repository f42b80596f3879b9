/*
 * Finds how far a TIFF-structured file reaches by walking its directory tree within hard limits.
 * tiffExtent checks the header, takes the byte order from its first byte and starts a TiffWalk at
 * the first directory offset. chain follows the next-directory links and directory reads each
 * directory's entries. Every directory, out-of-line value, strip, tile and embedded JPEG extends
 * the furthest byte through reach, and sub-directories are entered through chain again. Values
 * inside the given bytes are read directly and the rest through a small cache of blocks fetched
 * with more. The directory count and the block cache are shared by the whole tree, so the limits
 * hold for the walk as a whole, and alignedStarts is taken once the walk has ended.
 */
#include "carving/TiffExtent.h"

#include "platform/base/TiffTypes.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

// Bounds of the walk: a directory chain of camera files has four or five links, directories
// hold a few dozen entries, sub-directories nest two deep.
constexpr int kMaxChain = 8;
// A directory claiming more entries than this is taken as damage and fails the whole walk.
constexpr std::uint16_t kMaxEntries = 300;
constexpr int kMaxDepth = 2;
constexpr std::uint32_t kMaxArray = 4096;  // offsets of strips or tiles read per directory
constexpr int kMaxDirectories = 32;        // in all, so that a hostile sector costs little
// Bytes beyond those given are read in aligned blocks, and only a few of them per walk.
constexpr std::size_t kBlockBytes = 4096;
// At most 8 blocks of 4096 bytes, 32 KiB in all, are fetched per walk, and a block counts against
// that limit even when the read gave nothing.
constexpr std::size_t kMaxBlocks = 8;
constexpr std::uint64_t kDataAlignment = 512;

// When tiffTypeSize gives no size, an element counts as one byte, so such an entry is treated as
// out of line only when its count exceeds 4.
std::uint32_t typeSize(std::uint16_t type) {
    return tiffTypeSize(type, TTiffTypeSet::WithIfd).value_or(1);
}

// Holds a reference to more, so a walk must not outlive the call that received it; end_, starts_,
// blocks_ and directories_ build up over every directory of the tree.
class TiffWalk {
public:
    TiffWalk(std::span<const std::uint8_t> data, TTiffByteOrder order, const TiffMoreBytes& more)
        : data_(data), order_(order), more_(more) {}

    // Reads in the file's byte order; nullopt when the bytes are neither given nor obtainable
    // through more.
    std::optional<std::uint32_t> u16(std::uint64_t at) const { return value(at, 2); }
    std::optional<std::uint32_t> u32(std::uint64_t at) const { return value(at, 4); }

    // Walks the chain of directories that starts at offset; false when it cannot be read.
    bool chain(std::uint32_t offset, int depth) {
        // A zero offset ends the chain, and at most kMaxChain links are followed, so a chain that
        // points back at itself stops instead of looping. A directory that fails fails the chain.
        for (int link = 0; link < kMaxChain && offset != 0; ++link) {
            const auto next = directory(offset, depth);
            if (!next)
                return false;
            offset = *next;
        }
        return true;
    }

    std::uint64_t end() const { return end_; }
    // Sorts, drops repeats and moves the list out, so it is taken once, after chain has returned.
    std::vector<std::uint64_t> alignedStarts() {
        std::sort(starts_.begin(), starts_.end());
        starts_.erase(std::unique(starts_.begin(), starts_.end()), starts_.end());
        return std::move(starts_);
    }

private:
    struct Block {
        std::uint64_t index = 0;
        std::vector<std::uint8_t> bytes;
    };

    std::optional<std::uint32_t> value(std::uint64_t at, std::size_t width) const {
        // The test is written as width <= size - at so that at + width cannot overflow.
        if (at <= data_.size() && width <= data_.size() - at)
            return tiffUnsigned(data_, static_cast<std::size_t>(at), width, order_);
        // Without more, any field beyond the given bytes is unreadable; the second test keeps at +
        // k from wrapping below.
        if (!more_ || at > UINT64_MAX - width)
            return std::nullopt;
        std::array<std::uint8_t, 4> bytes{};
        // Bytes are gathered one at a time because a field may straddle the end of data or a block
        // boundary.
        for (std::size_t k = 0; k < width; ++k) {
            const auto b = byteAt(at + k);
            if (!b)
                return std::nullopt;
            bytes[k] = *b;
        }
        return tiffUnsigned(std::span(bytes).first(width), 0, width, order_);
    }

    // A byte beyond the data, from the blocks read so far or from a new one.
    std::optional<std::uint8_t> byteAt(std::uint64_t at) const {
        if (at < data_.size())
            return data_[static_cast<std::size_t>(at)];
        // Example: offset 9000 lies in block 2, which covers 8192 to 12287, at position 808 within
        // it.
        const std::uint64_t index = at / kBlockBytes;
        const auto known = std::find_if(blocks_.begin(), blocks_.end(),
                                        [&](const Block& b) { return b.index == index; });
        const Block* block = known != blocks_.end() ? &*known : nullptr;
        if (block == nullptr) {
            if (blocks_.size() >= kMaxBlocks)
                return std::nullopt;
            Block read{index, std::vector<std::uint8_t>(kBlockBytes)};
            // A short read shrinks the block, so bytes past what more delivered stay unreadable;
            // the block is kept even when empty, so the same read is not tried again.
            read.bytes.resize(std::min(more_(index * kBlockBytes, read.bytes), kBlockBytes));
            blocks_.push_back(std::move(read));
            // The pointer is taken only after push_back, since push_back may move the stored
            // blocks.
            block = &blocks_.back();
        }
        const std::uint64_t within = at - index * kBlockBytes;
        if (within >= block->bytes.size())
            return std::nullopt;
        return block->bytes[static_cast<std::size_t>(within)];
    }
    void reach(std::uint64_t end) { end_ = std::max(end_, end); }

    // The value of entry element k (of a short or long array) inline or at its offset.
    std::optional<std::uint32_t> element(std::uint64_t entry, std::uint16_t type,
                                         std::uint32_t count, std::uint32_t k) const {
        // Any type other than SHORT is read as LONG; callers pass only those two. Values sit in
        // the entry's own 4-byte value field when they fit, else at the offset that field holds.
        // Example: SHORT count 2 is 4 bytes, read inline at entry+8 and entry+10; LONG count 3 is
        // 12 bytes, read from the offset stored at entry+8.
        const std::uint32_t width = type == kTiffShort ? 2 : 4;
        const std::optional<std::uint32_t> at =
            std::uint64_t{width} * count <= 4 ? std::optional<std::uint32_t>() : u32(entry + 8);
        if (std::uint64_t{width} * count > 4 && !at)
            return std::nullopt;
        const std::uint64_t base = at ? std::uint64_t{*at} : entry + 8;
        return width == 2 ? u16(base + std::uint64_t{k} * 2) : u32(base + std::uint64_t{k} * 4);
    }

    // Reads one directory, records how far it and its data reach, and returns the offset of
    // the next directory of its chain.
    std::optional<std::uint32_t> directory(std::uint32_t offset, int depth) {
        // The count covers every directory of the walk, sub-directories included, so the 33rd
        // directory fails the walk.
        if (++directories_ > kMaxDirectories)
            return std::nullopt;
        const auto count = u16(offset);
        if (!count || *count > kMaxEntries)
            return std::nullopt;
        // A directory is a 2-byte count, 12 bytes per entry, then the 4-byte next offset. Example:
        // a directory at 8 with 10 entries has its entries from 10, its next offset at 130, and
        // reaches 134.
        const std::uint64_t first = std::uint64_t{offset} + 2;
        const std::uint64_t nextField = first + std::uint64_t{*count} * 12;
        const auto next = u32(nextField);
        if (!next)
            return std::nullopt;
        reach(nextField + 4);
        struct Array {
            std::uint64_t entry = 0;
            std::uint16_t type = 0;
            std::uint32_t count = 0;
        };
        // Offsets and lengths of the data blocks: strips, tiles, embedded JPEG.
        std::array<Array, 6> arrays{};
        for (std::uint32_t i = 0; i < *count; ++i) {
            const std::uint64_t entry = first + std::uint64_t{i} * 12;
            // An entry a short read left out ends the walk of the directory's entries.
            const auto tagField = u16(entry);
            const auto typeField = u16(entry + 2);
            const auto countField = u32(entry + 4);
            const auto valueField = u32(entry + 8);
            if (!tagField || !typeField || !countField || !valueField)
                break;
            const std::uint32_t tag = *tagField;
            const std::uint16_t type = static_cast<std::uint16_t>(*typeField);
            const std::uint32_t n = *countField;
            const std::uint32_t value = *valueField;
            // A value longer than 4 bytes lies out of line at the offset held in the value field,
            // and its end counts toward the length.
            const std::uint64_t size = std::uint64_t{typeSize(type)} * n;
            if (size > 4)
                reach(std::uint64_t{value} + size);
            // Only SHORT and LONG entries are taken as arrays; entries of other types add neither
            // data blocks nor sub-directories.
            const bool array = type == kTiffShort || type == kTiffLong;
            const auto slot = [&](std::size_t k) {
                if (array)
                    arrays[k] = Array{entry, type, n};
            };
            switch (tag) {
                case kTiffStripOffsets:
                    slot(0);
                    break;
                case kTiffStripByteCounts:
                    slot(1);
                    break;
                case kTiffTileOffsets:
                    slot(2);
                    break;
                case kTiffTileByteCounts:
                    slot(3);
                    break;
                case kTiffJpegOffset:
                    slot(4);
                    break;
                case kTiffJpegLength:
                    slot(5);
                    break;
                case kTiffSubIfds:
                case kTiffExifIfd:
                case kTiffGpsIfd:
                case kTiffInteropIfd:
                    // Sub-directories are followed only up to kMaxDepth, and at most kMaxChain of
                    // them per entry; one that cannot be read fails this directory and so the
                    // whole walk.
                    if (depth < kMaxDepth && array)
                        for (std::uint32_t k = 0; k < std::min<std::uint32_t>(n, kMaxChain); ++k) {
                            const auto child = element(entry, type, n, k);
                            if (!child || !chain(*child, depth + 1))
                                return std::nullopt;
                        }
                    break;
                default:
                    break;
            }
        }
        // Each pair is walked up to the smaller of its two counts, so an unset pair is skipped.
        // More than kMaxArray elements fails the walk instead of reading a huge array.
        for (std::size_t k = 0; k < arrays.size(); k += 2) {
            const Array& offsets = arrays[k];
            const Array& lengths = arrays[k + 1];
            const std::uint32_t n = std::min(offsets.count, lengths.count);
            if (n > kMaxArray)
                return std::nullopt;
            for (std::uint32_t e = 0; e < n; ++e) {
                const auto at = element(offsets.entry, offsets.type, offsets.count, e);
                const auto length = element(lengths.entry, lengths.type, lengths.count, e);
                if (!at || !length)
                    return std::nullopt;
                // Example: a strip at 4096 of 1000 bytes reaches 5096, and 4096 is recorded as an
                // aligned start because it is a multiple of 512; offset 0 is never recorded.
                reach(std::uint64_t{*at} + *length);
                if (*at % kDataAlignment == 0 && *at != 0 && starts_.size() < kMaxTiffDataStarts)
                    starts_.push_back(*at);
            }
        }
        return *next;
    }

    std::span<const std::uint8_t> data_;
    TTiffByteOrder order_;
    const TiffMoreBytes& more_;
    mutable std::vector<Block> blocks_;  // read through more_, never dropped during the walk
    std::uint64_t end_ = 0;
    std::vector<std::uint64_t> starts_;  // data blocks on a 512-byte boundary
    int directories_ = 0;
};

}  // namespace

// Eight bytes are required so that the first-directory offset at 4 is present as well.
bool isTiffHeader(std::span<const std::uint8_t> data) {
    if (data.size() < 8)
        return false;
    return (data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
           (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42);
}

std::optional<std::uint64_t> tiffFileLength(std::span<const std::uint8_t> data,
                                            const TiffMoreBytes& more) {
    const auto extent = tiffExtent(data, more);
    return extent ? std::optional(extent->length) : std::nullopt;
}

std::optional<TiffExtent> tiffExtent(std::span<const std::uint8_t> data,
                                     const TiffMoreBytes& more) {
    if (!isTiffHeader(data))
        return std::nullopt;
    TiffWalk walk(data, data[0] == 'I' ? TTiffByteOrder::LittleEndian : TTiffByteOrder::BigEndian,
                  more);
    const auto first = walk.u32(4);
    // A first directory below 8 would overlap the header and is refused.
    if (!first || *first < 8 || !walk.chain(*first, 0) || walk.end() == 0)
        return std::nullopt;
    return TiffExtent{walk.end(), walk.alignedStarts()};
}
