#include "carving/SignatureCarver.h"

#include "carving/HeaderLengths.h"
#include "carving/ShortSignatures.h"
#include "carving/TiffExtent.h"
#include "carving/filsigdb.h"
#include "platform/base/ByteOrder.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr std::uint8_t kPackStart = 0xBA;
constexpr std::uint8_t kTransportSync = 0x47;
constexpr std::uint8_t kFirstStreamId = 0xBB;  // system header; packets of streams follow
// Bytes a unit header of a chain needs in view: the longest pack header (14 bytes and up to 7
// of stuffing), an atom header with a 64-bit size (16 bytes).
constexpr std::uint64_t kUnitView = 14 + 7;

bool isAtomTypeChar(std::uint8_t c) {
    return (c >= 0x20 && c <= 0x7E) || c == 0xA9;
}

// Records whose first pattern is an atom type at offset 4: the size-prefixed atoms of a
// QuickTime or MPEG-4 file ("ftyp", "moov", "mdat", "wide").
bool isAtomRecord(const TFileSig& sig) {
    const TSigPart& first = sig.parts[0];
    if (first.offset != 4 || first.pattern.size() < 4)
        return false;
    for (std::size_t k = 0; k < 4; ++k)
        if (!isAtomTypeChar(first.pattern[k]))
            return false;
    return true;
}

// Atoms: the bytes at the next unit end the file there when they are no atom at all (free
// space, another file) or the file type atom of a new file; an atom whose size says nothing
// (0: up to the end of the medium) leaves the end open.
bool endsAtoms(std::span<const std::uint8_t> d) {
    for (std::size_t k = 4; k < 8; ++k)
        if (!isAtomTypeChar(d[k]))
            return true;
    return d[4] == 'f' && d[5] == 't' && d[6] == 'y' && d[7] == 'p';
}

bool isStartCode(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1;
}

// Records whose first pattern is an MPEG start code at the file start: a pack header (program
// stream) or another start code such as a sequence header (video stream).
bool isMpegRecord(const TFileSig& sig, bool pack) {
    const TSigPart& first = sig.parts[0];
    return first.offset == 0 && isStartCode(first.pattern) &&
           (first.pattern[3] == kPackStart) == pack;
}

// Records made of single sync bytes at a regular distance: a packet stream; the distance.
std::uint32_t packetSizeOf(const TFileSig& sig) {
    const TSigPart& a = sig.parts[0];
    const TSigPart& b = sig.parts[1];
    const auto isSync = [](const TSigPart& p) {
        return p.pattern.size() == 1 && p.pattern[0] == kTransportSync;
    };
    if (!isSync(a) || !isSync(b) || b.offset <= a.offset)
        return 0;
    const std::int64_t distance = static_cast<std::int64_t>(b.offset) - a.offset;
    return distance == 188 || distance == 192 ? static_cast<std::uint32_t>(distance) : 0;
}

// The system clock reference of a pack header (MPEG-1 or MPEG-2 layout), 33 bits.
std::optional<std::uint64_t> packClock(std::span<const std::uint8_t> d) {
    if (d.size() < 10 || !isStartCode(d) || d[3] != kPackStart)
        return std::nullopt;
    const std::uint64_t b4 = d[4], b5 = d[5], b6 = d[6], b7 = d[7], b8 = d[8];
    if ((b4 & 0xF0) == 0x20)
        return ((b4 >> 1) & 7) << 30 | b5 << 22 | (b6 >> 1) << 15 | b7 << 7 | b8 >> 1;
    if ((b4 & 0xC0) == 0x40)
        return ((b4 >> 3) & 7) << 30 | (b4 & 3) << 28 | b5 << 20 | ((b6 >> 3) & 0x1F) << 15 |
               (b6 & 3) << 13 | b7 << 5 | b8 >> 3;
    return std::nullopt;
}

}  // namespace

std::uint64_t SignatureCarver::unitLength(std::span<const std::uint8_t> d) const {
    if (stream_ == Stream::Atoms) {
        // Size (32 bits, or 1 and 64 bits behind the type) and type of four printable
        // characters; a file type atom only ever opens a file, so behind the first one it is
        // where a new file begins.
        const platform::BeReader be(d);
        for (std::size_t k = 4; k < 8; ++k)
            if (!isAtomTypeChar(d[k]))
                return 0;
        if (nextCode_ != chainStart_ && d[4] == 'f' && d[5] == 't' && d[6] == 'y' && d[7] == 'p')
            return 0;
        const std::uint64_t size = *be.u32(0) == 1 ? *be.u64(8) : *be.u32(0);
        return size >= 8 ? size : 0;
    }
    // Program stream: a pack header, the system header or a packet, each behind a start code;
    // or a run of zero bytes, with which some writers fill packs up to their sector size.
    if (!isStartCode(d)) {
        std::size_t zeros = 0;
        while (zeros < d.size() && d[zeros] == 0)
            ++zeros;
        return zeros >= 2 && (zeros == d.size() || d[zeros] == 1) ? zeros - 2 : 0;
    }
    if (d[3] == kPackStart) {
        if ((d[4] & 0xF0) == 0x20)
            return 12;
        if ((d[4] & 0xC0) == 0x40)
            return 14 + (d[13] & 7);
        return 0;
    }
    // The end code, or a code that has no place between packets, ends the stream.
    return d[3] >= kFirstStreamId ? 6 + (std::uint64_t{d[4]} << 8 | d[5]) : 0;
}

bool SignatureCarver::followChain(std::uint64_t position, std::span<const std::uint8_t> data) {
    // Each step moves past one unit, so the walk reads every unit header of the stream once
    // over the whole scan.
    while (!streamEnded_ && nextCode_ >= position) {
        const std::uint64_t at = nextCode_ - position;
        if (at + kUnitView > data.size())
            break;  // not in view yet
        const auto unit = data.subspan(static_cast<std::size_t>(at));
        const std::uint64_t length = unitLength(unit);
        // A unit that reaches beyond the cap ends the chain (and no length can wrap around).
        if (length == 0 || length > cap_ || nextCode_ + length - chainStart_ > cap_) {
            streamEnded_ = true;
            if (length == 0 && stream_ == Stream::Atoms && nextCode_ != chainStart_ &&
                endsAtoms(unit))
                fileEnd_ = nextCode_;
        } else {
            nextCode_ += length;
        }
    }
    // The stream lasts up to the place where its next unit did not follow.
    return !streamEnded_ || position < nextCode_;
}

void SignatureCarver::startChain(std::uint64_t position, std::span<const std::uint8_t> data) {
    chainStart_ = position;
    nextCode_ = position;
    streamEnded_ = false;
    if (!followChain(position, data))
        stream_ = Stream::None;
}

void SignatureCarver::reset() {
    stream_ = Stream::None;
    lastClock_ = 0;
    gridOrigin_ = 0;
    packetSize_ = 0;
    fileEnd_ = 0;
    fileStart_ = 0;
    jpeg_.close();
    tiff_ = {};
    chainStart_ = 0;
    nextCode_ = 0;
    streamEnded_ = false;
}

bool SignatureCarver::continues(const TFileSig* sig, std::uint64_t position,
                                std::span<const std::uint8_t> data) {
    // A file is cut at the cap of file mode; what lies beyond belongs to whatever the next hit
    // opens, so the stream is not followed further.
    if (stream_ != Stream::None && position - fileStart_ >= cap_)
        stream_ = Stream::None;
    switch (stream_) {
        case Stream::None:
            return false;
        case Stream::MpegProgram: {
            if (!followChain(position, data)) {
                stream_ = Stream::None;
                return false;
            }
            bool onward = true;
            if (const auto clock = packClock(data)) {
                onward = *clock >= lastClock_;
                lastClock_ = *clock;
            }
            return sig != nullptr && onward &&
                   (isMpegRecord(*sig, true) || isMpegRecord(*sig, false));
        }
        case Stream::Atoms:
            if (!followChain(position, data)) {
                stream_ = Stream::None;
                return false;
            }
            return sig != nullptr && isAtomRecord(*sig);
        case Stream::MpegVideo:
            return sig != nullptr && isMpegRecord(*sig, false);
        case Stream::Packets: {
            if (sig == nullptr || packetSizeOf(*sig) != packetSize_)
                return false;
            const std::uint64_t sync = position + static_cast<std::uint64_t>(sig->parts[0].offset);
            return sync >= gridOrigin_ && (sync - gridOrigin_) % packetSize_ == 0;
        }
    }
    return false;
}

void SignatureCarver::enter(const TFileSig& sig, std::uint64_t position,
                            std::span<const std::uint8_t> data) {
    stream_ = Stream::None;
    fileStart_ = position;
    fileEnd_ = 0;
    if (JpegHeaderWalk::isJpegStart(data))
        jpeg_.open(position, data, cap_);
    else
        jpeg_.close();
    if (isMpegRecord(sig, true)) {
        stream_ = Stream::MpegProgram;
        lastClock_ = packClock(data).value_or(0);
        startChain(position, data);
    } else if (isAtomRecord(sig)) {
        stream_ = Stream::Atoms;
        startChain(position, data);
    } else if (isMpegRecord(sig, false)) {
        stream_ = Stream::MpegVideo;
    } else if (const std::uint32_t packet = packetSizeOf(sig); packet != 0) {
        stream_ = Stream::Packets;
        packetSize_ = packet;
        gridOrigin_ = position + static_cast<std::uint64_t>(sig.parts[0].offset);
    }
}

MoreBytes SignatureCarver::fileBytes(std::uint64_t start) const {
    if (!medium_)
        return {};
    return [this, start](std::uint64_t at, std::span<std::uint8_t> into) -> std::size_t {
        return at <= UINT64_MAX - start ? medium_(start + at, into) : 0;
    };
}

SignatureCarver::Hit SignatureCarver::examine(const TFileSigDataBase& db, std::uint64_t position,
                                              std::span<const std::uint8_t> data) {
    const bool inJpegHeader = jpeg_.holds(position, data);
    const bool tiffData = position > tiff_.start && position < tiff_.end &&
                          std::ranges::binary_search(tiff_.starts, position - tiff_.start);
    std::int32_t computed = 0;
    const TFileSig* sig = db.findSignature(data, computed);
    if (sig != nullptr && !shortSignatureHolds(*sig, data))
        sig = nullptr;
    if (continues(sig, position, data) || sig == nullptr)
        return {};
    // A start the open file proves its own opens nothing.
    if (tiffData || (inJpegHeader && JpegHeaderWalk::isJpegStart(data)))
        return {};
    std::int64_t size = computed > 0 ? computed : sig->defaultSize > 0 ? sig->defaultSize : 0;
    bool proven = false;
    // Lengths beyond the cap of file mode are not believed: the file then ends where the next
    // one begins, as without a length.
    if (size == 0 && sig->parts[0].offset == 0 && isTiffHeader(data)) {
        if (auto extent = tiffExtent(data, fileBytes(position)); extent && extent->length <= cap_) {
            size = static_cast<std::int64_t>(extent->length);
            proven = true;
            tiff_ = {position, position + extent->length, std::move(extent->alignedStarts)};
        }
    } else if (sig->parts[0].offset == 0) {
        if (const auto length = bitmapFileLength(data); length && *length <= cap_) {
            size = static_cast<std::int64_t>(*length);
            proven = true;
        }
    }
    enter(*sig, position, data);
    // A RIFF file ends where its chunks end; a size field they do not bear out gives no length.
    if (sig->parts[0].offset == 0 && data.size() >= 4 && data[0] == 'R' && data[1] == 'I' &&
        data[2] == 'F' && data[3] == 'F') {
        const auto riff = riffFileLength(data, fileBytes(position), cap_);
        proven = riff && *riff <= cap_;
        size = proven ? static_cast<std::int64_t>(*riff) : 0;
    }
    return Hit{sig, size, proven};
}
