/*
 * Parses a TIFF stream into directories of raw tag entries and strip tables, and turns those
 * entries into integers on request. TFileTiff::Parse checks the 8-byte header for the byte order
 * and the value 42, then follows the chain of directory offsets. readDirectory reads each
 * directory and fills its strip table. All reads go through TFileTiff::read, with offsets counted
 * from where the stream stood when Parse began, and all numbers go through number() in the
 * header's byte order. Each TGraphicTiff is built from its TFileTiff and reads data stored outside
 * its entries through file_.
 */
#include "pictures/ReadTiffTags.h"

#include "platform/base/ByteOrder.h"

#include <QIODevice>
#include <set>

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kEntrySize = 12;

// Bytes of one value of a field type; 0 for types that hold no integer the decoder reads
// (RATIONAL, SRATIONAL, DOUBLE). Types outside the table are read as 32-bit words.
std::size_t valueWidth(std::uint16_t type) {
    // Types the table does not know count as 4-byte words; types wider than 4 bytes give 0, which
    // values() refuses.
    const std::uint32_t size = tiffTypeSize(type, TTiffTypeSet::WithIfd).value_or(4);
    return size <= 4 ? size : 0;
}

}  // namespace

// Searches from the last entry backwards, so when a tag appears twice the later entry wins.
const TTiffEntry* TGraphicTiff::entry(std::uint16_t tag) const {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->tag == tag)
            return &*it;
    return nullptr;
}

const TTiffStrip* TGraphicTiff::strip(std::size_t i) const {
    return i < strips.size() ? &strips[i] : nullptr;
}

// The value field holds the data itself when all e.count values fit in its 4 bytes, and otherwise
// an offset to the data: SHORT with count 2 is inline, while count 3 is at the offset. Only the
// first count values are read, and asking for more than e.count gives nothing.
std::optional<std::vector<std::uint32_t>> TGraphicTiff::values(const TTiffEntry& e,
                                                               std::size_t count) const {
    const std::size_t width = valueWidth(e.type);
    if (width == 0 || count > e.count)
        return std::nullopt;
    const std::uint64_t total = std::uint64_t{width} * e.count;
    std::vector<std::uint8_t> bytes;
    if (total <= 4) {
        bytes.assign(e.value.begin(), e.value.end());
    } else {
        const auto offset = file_.number(e.value, 0, 4);
        auto read = offset ? file_.read(*offset, std::uint64_t{width} * count) : std::nullopt;
        if (!read)
            return std::nullopt;
        bytes = std::move(*read);
    }
    std::vector<std::uint32_t> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = file_.number(bytes, i * width, width);
        if (!v)
            return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

std::optional<std::uint32_t> TGraphicTiff::firstValue(const TTiffEntry& e) const {
    const auto v = values(e, 1);
    if (!v)
        return std::nullopt;
    return v->front();
}

void TFileTiff::clear() {
    stream_ = nullptr;
    base_ = 0;
    size_ = 0;
    byteOrder_ = TTiffByteOrder::LittleEndian;
    valid_ = false;
    directories_.clear();
}

std::optional<std::vector<std::uint8_t>> TFileTiff::read(std::uint64_t offset,
                                                         std::uint64_t length) const {
    // Written as length > size_ - offset after offset is checked, so offset + length never has to
    // be computed and cannot overflow.
    if (stream_ == nullptr || offset > size_ || length > size_ - offset)
        return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
    // A length of zero returns an empty vector without seeking.
    if (length == 0)
        return out;
    // base_ is added because offsets count from the first byte of the TIFF, not from the start of
    // the stream.
    if (!stream_->seek(base_ + static_cast<qint64>(offset)))
        return std::nullopt;
    const qint64 got =
        stream_->read(reinterpret_cast<char*>(out.data()), static_cast<qint64>(length));
    // A short read counts as a failure.
    if (got != static_cast<qint64>(length))
        return std::nullopt;
    return out;
}

std::optional<std::uint32_t> TFileTiff::number(std::span<const std::uint8_t> bytes,
                                               std::size_t offset, std::size_t width) const {
    return tiffUnsigned(bytes, offset, width, byteOrder_);
}

bool TFileTiff::Parse(QIODevice& stream) {
    // Clearing first means a failed Parse keeps no directories from an earlier call. The stream is
    // kept by pointer and must outlive all later reads.
    clear();
    const qint64 base = stream.pos();
    const qint64 size = stream.size() - base;
    if (size <= 0)
        return false;
    stream_ = &stream;
    base_ = base;
    size_ = static_cast<std::uint64_t>(size);

    const auto header = read(0, kHeaderSize);
    if (!header)
        return false;
    const platform::LeReader h(*header);
    // "II" selects little-endian and "MM" big-endian.
    if (h.u8(0) == 0x49 && h.u8(1) == 0x49)
        byteOrder_ = TTiffByteOrder::LittleEndian;
    else if (h.u8(0) == 0x4D && h.u8(1) == 0x4D)
        byteOrder_ = TTiffByteOrder::BigEndian;
    else
        return false;
    if (number(*header, 2, 2) != 42u)
        return false;
    valid_ = true;

    // A chain that comes back to a directory already read ends there.
    std::set<std::uint64_t> visited;
    // The header holds 8 bytes, so this number always exists. The loop ends on an offset below 8
    // (including 0, the end of the chain), at kMaxDirectories, or at an offset already seen.
    std::uint64_t offset = *number(*header, 4, 4);
    while (offset >= kHeaderSize && directories_.size() < kMaxDirectories &&
           visited.insert(offset).second) {
        directories_.push_back(readDirectory(offset));
        offset = directories_.back()->nextIfd;
    }
    return true;
}

std::unique_ptr<TGraphicTiff> TFileTiff::readDirectory(std::uint64_t offset) const {
    auto dir = std::make_unique<TGraphicTiff>(*this);
    // A directory whose count cannot be read is still returned and added to the chain, marked
    // error and with no entries.
    const auto countBytes = read(offset, 2);
    if (!countBytes) {
        dir->error = true;
        return dir;
    }
    dir->entryCount = static_cast<std::uint16_t>(*number(*countBytes, 0, 2));
    const std::uint64_t first = offset + 2;
    // Only the entries that are inside the stream are kept.
    const std::uint64_t available = first < size_ ? (size_ - first) / kEntrySize : 0;
    const std::uint64_t readable = std::min<std::uint64_t>(dir->entryCount, available);
    if (readable < dir->entryCount)
        dir->error = true;
    if (const auto raw = read(first, readable * kEntrySize)) {
        const std::span<const std::uint8_t> all(*raw);
        for (std::uint64_t i = 0; i < readable; ++i) {
            const auto e = all.subspan(static_cast<std::size_t>(i * kEntrySize), kEntrySize);
            TTiffEntry entry;
            entry.tag = static_cast<std::uint16_t>(*number(e, 0, 2));
            entry.type = static_cast<std::uint16_t>(*number(e, 2, 2));
            entry.count = *number(e, 4, 4);
            // The value bytes are kept in file order and decoded later through number().
            std::copy(e.begin() + 8, e.end(), entry.value.begin());
            dir->entries.push_back(entry);
        }
    } else {
        dir->error = true;
    }
    // Uses the declared count rather than the readable one, so the next-directory pointer is
    // sought where the full table would end; if that lies past the stream, nextIfd becomes 0 and
    // the chain stops.
    dir->positionAfterEntries = first + std::uint64_t{dir->entryCount} * kEntrySize;
    const auto next = read(dir->positionAfterEntries, 4);
    dir->nextIfd = next ? *number(*next, 0, 4) : 0;
    readStripTable(*dir);
    return dir;
}

void TFileTiff::readStripTable(TGraphicTiff& dir) const {
    const TTiffEntry* offsets = dir.entry(kTiffStripOffsets);
    const TTiffEntry* counts = dir.entry(kTiffStripByteCounts);
    // Without both tags at equal counts the directory has no strips, and decodeDirectory gives no
    // picture for it.
    if (offsets == nullptr || counts == nullptr || offsets->count != counts->count)
        return;
    const std::size_t n = offsets->count;
    const auto o = dir.values(*offsets, n);
    // Counts are read only when the offsets could be read.
    const auto c = o ? dir.values(*counts, n) : std::nullopt;
    if (!o || !c) {
        dir.error = true;
        return;
    }
    dir.strips.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        dir.strips.push_back({(*o)[i], (*c)[i]});
}
