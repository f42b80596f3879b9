/*
 * Recognises MPEG audio frames and MPEG system streams in data that is scanned block by block.
 * isMP3HdrValid checks a 4-byte audio frame header and computes the frame's length; detectMP3
 * follows frames from one to the next, and detectMP1 follows packs and the packets between them
 * through the start-code helpers. Each detector keeps its position and found state between calls,
 * so analyseMP3start or analyseMP1start must reset that state before a new scan. Both detectors
 * report through fileEnd when a stream that had been found stops.
 */
#include "mac/engine/MPEGDet.h"

#include <optional>

namespace {

// kbit/s by row and bitrate index: rows 0 to 2 MPEG-2 Layers III, II, I; rows 3 to 5 MPEG-1
// Layers III, II, I.
constexpr std::array<std::array<std::uint32_t, 16>, 6> MPEGbitRates = {{
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
}};

// Hz by version code (0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1) and sample-rate index.
constexpr std::array<std::array<std::uint32_t, 4>, 4> MPEGsampleRates = {{
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
}};

constexpr std::uint8_t kPackStart = 0xBA;
constexpr std::uint8_t kSystemHeader = 0xBB;
constexpr std::uint8_t kEndCode = 0xB9;

// The header is read within data, not within analyseSize, so frames just past the block's end can
// still be checked.
std::optional<std::uint32_t> frameAt(std::span<const std::uint8_t> data, std::uint64_t pos) {
    if (pos + 4 > data.size())
        return std::nullopt;
    std::uint32_t length = 0;
    if (!isMP3HdrValid(data.subspan(pos).first<4>(), length))
        return std::nullopt;
    return length;
}

// The code byte of a start code 00 00 01 xx at pos; nothing when there is none within data.
std::optional<std::uint8_t> startCodeAt(std::span<const std::uint8_t> data, std::uint64_t pos) {
    if (pos + 4 > data.size() || data[pos] != 0 || data[pos + 1] != 0 || data[pos + 2] != 1)
        return std::nullopt;
    return data[pos + 3];
}

// The bytes a packet or system header occupies: 6 + its 16-bit length; nothing when the length
// lies beyond data.
std::optional<std::uint64_t> packetBytes(std::span<const std::uint8_t> data, std::uint64_t pos) {
    if (pos + 6 > data.size())
        return std::nullopt;
    // Example: length bytes 07 EC give 6 + 2028 = 2034 bytes.
    return 6 + ((std::uint64_t{data[pos + 4]} << 8) | data[pos + 5]);
}

}  // namespace

bool isMP3HdrValid(std::span<const std::uint8_t, 4> h, std::uint32_t& frameLength) {
    frameLength = 0;
    // Example header FF FB 90 00: version 3 (MPEG-1), layer 1 (Layer III), bitrate index 9, rate
    // index 0, padding 0.
    const unsigned version = (h[1] >> 3) & 3;
    const unsigned layer = (h[1] >> 1) & 3;
    const unsigned bitrateIndex = h[2] >> 4;
    const unsigned rateIndex = (h[2] >> 2) & 3;
    // Rejected: a broken sync, the reserved version and layer, bitrate indexes 0 and 15, the
    // reserved rate index and emphasis value 2.
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0 || version == 1 || layer == 0 || bitrateIndex == 0 ||
        bitrateIndex == 15 || rateIndex == 3 || (h[3] & 3) == 2)
        return false;
    // Every version is measured with the MPEG-1 row of its layer.
    const std::uint32_t bitrate = MPEGbitRates[2 + layer][bitrateIndex];
    const std::uint32_t sampleRate = MPEGsampleRates[version][rateIndex];
    const std::uint32_t padding = (h[2] >> 1) & 1;
    // For the example, row 3 at index 9 gives 128 kbit/s at 44100 Hz, so the length is 128 *
    // 144000 / 44100 = 417 bytes. Layer 3 is Layer I, which is counted in 4-byte slots.
    frameLength = layer == 3 ? (bitrate * 12000 / sampleRate + padding) * 4
                             : bitrate * 144000 / sampleRate + padding;
    // Lengths of 31 bytes or less count as no frame.
    return frameLength > 31;
}

void MPEGDet::analyseMP3start() {
    // Without this call a frame count and scan position from the previous file would carry over.
    frameCount = 0;
    nextSyncPos = 0;
    mp3Found = false;
}

void MPEGDet::analyseMP1start() {
    state = 0;
    packNo = 0;
    packetNo = 0;
    nextScanPos = 0;
    mp1Found = false;
}

bool MPEGDet::detectMP3(std::span<const std::uint8_t> data, std::uint32_t analyseSize,
                        bool& fileEnd) {
    fileEnd = false;
    bool result = false;
    std::uint64_t pos = nextSyncPos;
    while (pos < analyseSize) {
        std::optional<std::uint32_t> length = frameAt(data, pos);
        // A candidate near the end of the block is confirmed with the bytes after analyseSize, up
        // to the end of data.
        if (length && !mp3Found) {
            // A new stream needs the next two frames too, each where the one before it ends.
            const std::uint64_t second = pos + *length;
            const std::optional<std::uint32_t> secondLength = frameAt(data, second);
            if (!secondLength || !frameAt(data, second + *secondLength))
                length.reset();
        }
        if (length) {
            // The third frame in a row marks the stream as found; after that each frame needs only
            // its own header.
            if (++frameCount == 3) {
                mp3Found = true;
                result = true;
            }
            pos += *length;
        } else {
            frameCount = 0;
            // A broken chain after a found stream reports its end once, and the search restarts
            // one byte further on.
            if (mp3Found) {
                fileEnd = true;
                mp3Found = false;
            }
            pos += 1;
        }
    }
    // pos may pass analyseSize by part of a frame, and the excess becomes the next call's start. A
    // 417-byte frame at 3900 with analyseSize 4096 leaves 221, the frame's end in data that begins
    // at byte 4096.
    nextSyncPos = static_cast<std::uint32_t>(pos - analyseSize);
    return result;
}

void MPEGDet::resetSystemStream(bool& fileEnd) {
    // fileEnd is only ever set here, never cleared, so several resets within one call still report
    // the end.
    if (mp1Found)
        fileEnd = true;
    mp1Found = false;
    packNo = 0;
    packetNo = 0;
    state = 0;
}

bool MPEGDet::detectMP1(std::span<const std::uint8_t> data, std::uint32_t analyseSize,
                        bool& fileEnd) {
    fileEnd = false;
    bool result = false;
    std::uint64_t pos = nextScanPos;
    while (pos < analyseSize) {
        const std::optional<std::uint8_t> code = startCodeAt(data, pos);
        // State 1 means a stream was found and the scan is walking the packets after a pack.
        if (state == 1) {
            if (code == kPackStart) {
                // The pack stays at pos and is handled by state 0 on the next round.
                state = 0;
            } else if (code == kEndCode) {
                resetSystemStream(fileEnd);
                pos += 4;
            } else if (const std::optional<std::uint64_t> bytes = packetBytes(data, pos);
                       code && bytes) {
                ++packetNo;
                pos += *bytes;
            } else {
                resetSystemStream(fileEnd);
                pos += 1;
            }
            continue;
        }
        if (code == kEndCode) {
            resetSystemStream(fileEnd);
            pos += 4;
            continue;
        }
        if (code != kPackStart || pos + 4 >= data.size()) {
            resetSystemStream(fileEnd);
            pos += 1;
            continue;
        }
        const std::uint8_t kind = data[pos + 4];
        std::uint64_t header = 0;
        // The top bits of the byte after the pack start code choose the header: 0010 gives 12
        // bytes and layer 0, and 01 gives 14 bytes and layer 1.
        if ((kind >> 4) == 0x2) {
            layer = 0;
            header = 12;
        } else if ((kind >> 6) == 0x1) {
            layer = 1;
            header = 14;
        } else {
            resetSystemStream(fileEnd);
            pos += 1;
            continue;
        }
        ++packNo;
        std::uint64_t next = pos + header;
        // A system header right after the pack header is skipped by its length, when that length
        // lies within data.
        if (startCodeAt(data, next) == kSystemHeader)
            if (const std::optional<std::uint64_t> bytes = packetBytes(data, next))
                next += *bytes;
        // Once a stream is found, each pack just switches to walking packets.
        if (mp1Found) {
            pos = next;
            state = 1;
            continue;
        }
        // A new stream: packets one after another, then the next pack, all within data.
        int packets = 0;
        for (;;) {
            const std::optional<std::uint8_t> follow = startCodeAt(data, next);
            const std::optional<std::uint64_t> bytes = packetBytes(data, next);
            if (!follow || *follow == kPackStart || *follow == kEndCode || !bytes)
                break;
            ++packets;
            next += *bytes;
        }
        // A new stream needs at least one packet and the next pack start, all within data. pos
        // then lands on that pack, which the next round treats as part of the found stream.
        if (packets > 0 && startCodeAt(data, next) == kPackStart) {
            mp1Found = true;
            result = true;
            pos = next;
        } else {
            resetSystemStream(fileEnd);
            pos += 1;
        }
    }
    // The excess over analyseSize is carried over in the same way as nextSyncPos.
    nextScanPos = static_cast<std::uint32_t>(pos - analyseSize);
    return result;
}
