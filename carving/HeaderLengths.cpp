#include "carving/HeaderLengths.h"

#include "platform/base/ByteOrder.h"

#include <algorithm>
#include <array>

namespace {

bool startsWith(std::span<const std::uint8_t> data, std::uint64_t at, const char (&text)[5]) {
    if (at > data.size() || data.size() - at < 4)
        return false;
    for (std::size_t k = 0; k < 4; ++k)
        if (data[static_cast<std::size_t>(at) + k] != static_cast<std::uint8_t>(text[k]))
            return false;
    return true;
}

}  // namespace

std::optional<std::uint64_t> bitmapFileLength(std::span<const std::uint8_t> data) {
    const platform::LeReader le(data);
    if (le.u8(0) != 'B' || le.u8(1) != 'M')
        return std::nullopt;
    const auto fileSize = le.u32(2);
    const auto pixelsAt = le.u32(10);
    const auto infoSize = le.u32(14);
    if (!fileSize || !pixelsAt || !infoSize)
        return std::nullopt;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::optional<std::uint16_t> planes;
    std::optional<std::uint16_t> depth;
    if (*infoSize == 12) {
        // The core header: 16-bit width and height.
        const auto w = le.u16(18);
        const auto h = le.u16(20);
        planes = le.u16(22);
        depth = le.u16(24);
        if (!w || !h)
            return std::nullopt;
        width = *w;
        height = *h;
    } else if (*infoSize >= 40 && *infoSize <= 124) {
        const auto w = le.u32(18);
        const auto h = le.u32(22);
        planes = le.u16(26);
        depth = le.u16(28);
        const auto compression = le.u32(30);
        // Plain pixels, or plain pixels with bit-field masks.
        if (!w || !h || !compression || (*compression != 0 && *compression != 3))
            return std::nullopt;
        const auto signedWidth = static_cast<std::int32_t>(*w);
        const auto signedHeight = static_cast<std::int32_t>(*h);  // below 0: rows top down
        if (signedWidth <= 0 || signedHeight == 0 || signedHeight == INT32_MIN)
            return std::nullopt;
        width = static_cast<std::uint64_t>(signedWidth);
        height = static_cast<std::uint64_t>(signedHeight < 0 ? -signedHeight : signedHeight);
    } else {
        return std::nullopt;
    }
    constexpr std::array<std::uint16_t, 6> kDepths = {1, 4, 8, 16, 24, 32};
    if (planes != 1 || !depth || std::find(kDepths.begin(), kDepths.end(), *depth) == kDepths.end())
        return std::nullopt;
    if (width == 0 || height == 0 || *pixelsAt < 14 + std::uint64_t{*infoSize})
        return std::nullopt;
    const std::uint64_t rowBytes = (width * *depth + 31) / 32 * 4;
    const std::uint64_t length = *pixelsAt + rowBytes * height;  // below 2^64: 32-bit factors
    if (length != *fileSize)
        return std::nullopt;
    return length;
}

namespace {

// A chunk header: four printable characters and a 32-bit little-endian size of what follows.
struct Chunk {
    std::array<std::uint8_t, 4> id{};
    std::uint32_t size = 0;
};

bool printable(const std::array<std::uint8_t, 4>& id) {
    return std::ranges::all_of(id, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

bool named(const std::array<std::uint8_t, 4>& id, const char (&text)[5]) {
    return std::ranges::equal(id, std::span(text, 4), [](std::uint8_t a, char b) {
        return a == static_cast<std::uint8_t>(b);
    });
}

// The chunk headers of a RIFF file, from the bytes given and, beyond them, a few reads.
class ChunkHeaders {
public:
    enum class Seen { Chunk, NoChunk, Unknown };

    ChunkHeaders(std::span<const std::uint8_t> data, const MoreBytes& more)
        : data_(data), more_(more) {}

    // The header at `at`: NoChunk where fewer than 8 bytes follow there (the end of the medium)
    // or they are no chunk header; Unknown where they are beyond what may be read or the read
    // failed.
    Seen at(std::uint64_t at, Chunk& chunk) {
        std::array<std::uint8_t, 8> bytes{};
        if (at <= data_.size() && data_.size() - at >= bytes.size()) {
            std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(at), bytes.size(),
                        bytes.begin());
        } else {
            if (!more_ || reads_ == kMaxReads)
                return Seen::Unknown;
            ++reads_;
            // Nothing read is a failed read, not the end of the chunks.
            const std::size_t n = more_(at, bytes);
            if (n == 0)
                return Seen::Unknown;
            if (n < bytes.size())
                return Seen::NoChunk;
        }
        std::copy_n(bytes.begin(), 4, chunk.id.begin());
        chunk.size = *platform::LeReader(bytes).u32(4);
        return printable(chunk.id) ? Seen::Chunk : Seen::NoChunk;
    }

private:
    static constexpr int kMaxReads = 16;
    std::span<const std::uint8_t> data_;
    const MoreBytes& more_;
    int reads_ = 0;
};

// A list or nested RIFF chunk holds at least its four-character type.
bool damaged(const Chunk& chunk) {
    return (named(chunk.id, "LIST") || named(chunk.id, "RIFF")) && chunk.size < 4;
}

constexpr std::uint64_t kRiffHeader = 12;  // "RIFF", the size, the form type
constexpr int kMaxChunks = 1 << 16;

}  // namespace

std::optional<std::uint64_t> riffFileLength(std::span<const std::uint8_t> data,
                                            const MoreBytes& more, std::uint64_t cap) {
    const platform::LeReader le(data);
    if (!startsWith(data, 0, "RIFF") || !le.has(0, kRiffHeader + 8))
        return std::nullopt;
    const std::uint64_t claimed = std::uint64_t{*le.u32(4)} + 8;
    ChunkHeaders headers(data, more);
    Chunk chunk;
    std::uint64_t at = kRiffHeader;
    std::uint64_t end = 0;  // of the chunk that reaches beyond the size; 0: none does
    // The first chunk is looked at whatever the size says.
    for (int n = 0; n < kMaxChunks && (n == 0 || at < claimed); ++n) {
        // Inside the size, bytes that are no chunk (or cannot be read) leave the size as the
        // best word on the file's length, unless it cannot even hold the first chunk.
        if (headers.at(at, chunk) != ChunkHeaders::Seen::Chunk) {
            if (claimed < kRiffHeader + 8)
                return std::nullopt;
            break;
        }
        const std::uint64_t chunkEnd = at + 8 + chunk.size;
        if (chunkEnd > claimed) {
            end = chunkEnd;
            break;
        }
        at = chunkEnd + (chunk.size & 1);
    }
    if (end == 0)
        return startsWith(data, claimed, "RIFF") ? std::nullopt : std::optional(claimed);
    // The size is shorter than its chunks: they show where the file ends.
    for (int n = 0; n < kMaxChunks; ++n) {
        if (end > cap || damaged(chunk))
            return std::nullopt;
        at = end + (chunk.size & 1);
        switch (headers.at(at, chunk)) {
            case ChunkHeaders::Seen::Unknown:
                return std::nullopt;
            case ChunkHeaders::Seen::NoChunk:
                return end;
            case ChunkHeaders::Seen::Chunk:
                break;
        }
        // A new RIFF file, or a size no file of the cap has: the chunks ended.
        if (named(chunk.id, "RIFF") || at + 8 + chunk.size > cap)
            return end;
        end = at + 8 + chunk.size;
    }
    return std::nullopt;
}
