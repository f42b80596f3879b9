#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "mac/engine/MPEGDet.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kMpegSector = 512;

TEST(MpegAudioHeader, ValidityAndFrameLength) {
    struct Case {
        std::array<std::uint8_t, 4> header;
        bool valid;
        std::uint32_t length;
    };
    const Case cases[] = {
        {{0xFF, 0xFB, 0x90, 0x64}, true, 417},  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz
        {{0xFF, 0xFB, 0x92, 0x64}, true, 418},  // the same with padding
        {{0xFF, 0xFD, 0xA0, 0x00}, true, 626},  // MPEG-1 Layer II, 192 kbit/s
        {{0xFF, 0xFF, 0x10, 0x00}, true, 32},   // MPEG-1 Layer I, 32 kbit/s: (32*12000/44100)*4
        {{0xFF, 0xF3, 0x90, 0x64}, true, 835},  // MPEG-2: the MPEG-1 row at 22050 Hz
        {{0xFE, 0xFB, 0x90, 0x64}, false, 0},   // no sync byte
        {{0xFF, 0xEB, 0x90, 0x64}, false, 0},   // reserved version
        {{0xFF, 0xF9, 0x90, 0x64}, false, 0},   // reserved layer
        {{0xFF, 0xFB, 0x00, 0x64}, false, 0},   // free bitrate
        {{0xFF, 0xFB, 0xF0, 0x64}, false, 0},   // bad bitrate
        {{0xFF, 0xFB, 0x9C, 0x64}, false, 0},   // reserved sample rate
        {{0xFF, 0xFB, 0x90, 0x66}, false, 0},   // reserved emphasis
        {{0xFF, 0xF3, 0x10, 0x00}, true, 208},  // MPEG-2 Layer III, index 1 at 22050 Hz ...
        {{0xFF, 0xF3, 0x14, 0x00}, true, 192},  // ... at 24000 Hz
    };
    for (const Case& c : cases) {
        std::uint32_t length = 99;
        EXPECT_EQ(isMP3HdrValid(c.header, length), c.valid)
            << std::hex << int(c.header[1]) << ' ' << int(c.header[2]) << ' ' << int(c.header[3]);
        if (c.valid) {
            EXPECT_EQ(length, c.length) << std::hex << int(c.header[2]);
        }
    }
}

// Where streams start and end, by sector.
struct Found {
    std::vector<int> starts;
    std::vector<int> ends;
};

// Runs one of a fresh detector's two detectors over every sector of a medium, as the video scan
// does: the data of each call is the sector and everything after it.
Found scan(const Bytes& medium,
           bool (MPEGDet::*detect)(std::span<const std::uint8_t>, std::uint32_t, bool&)) {
    MPEGDet det;
    det.analyseMP3start();
    det.analyseMP1start();
    Found found;
    for (std::size_t sector = 0; sector * kMpegSector < medium.size(); ++sector) {
        bool fileEnd = true;
        if ((det.*detect)(std::span(medium).subspan(sector * kMpegSector), kMpegSector, fileEnd))
            found.starts.push_back(static_cast<int>(sector));
        if (fileEnd)
            found.ends.push_back(static_cast<int>(sector));
    }
    return found;
}

void putBytes(Bytes& medium, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), medium.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(MpegAudioDetector, FollowsAFrameChainToItsEnd) {
    Bytes medium(20 * kMpegSector, 0x00);
    // Ten frames of 417 bytes from sector 1 + 100.
    const std::size_t first = kMpegSector + 100;
    for (std::size_t i = 0; i < 10; ++i)
        putBytes(medium, first + i * 417, {0xFF, 0xFB, 0x90, 0x64});
    // A lone header later never starts a stream.
    putBytes(medium, 15 * kMpegSector, {0xFF, 0xFB, 0x90, 0x64});
    const auto [starts, ends] = scan(medium, &MPEGDet::detectMP3);
    // The third frame starts at 100 + 2 * 417 past sector 1: in sector 2.
    EXPECT_EQ(starts, std::vector<int>{int((first + 2 * 417) / kMpegSector)});
    // The stream ends right after the tenth frame.
    EXPECT_EQ(ends, std::vector<int>{int((first + 10 * 417) / kMpegSector)});
}

TEST(MpegAudioDetector, AChainCutByTheEndOfTheMediumStartsNothing) {
    Bytes medium(2 * kMpegSector, 0x00);
    putBytes(medium, 100, {0xFF, 0xFB, 0x90, 0x64});
    putBytes(medium, 517, {0xFF, 0xFB, 0x90, 0x64});
    // The third header would lie two bytes before the end: it cannot be read whole.
    medium.resize(517 + 417 + 2);
    putBytes(medium, 517 + 417, {0xFF, 0xFB});
    const auto [starts, ends] = scan(medium, &MPEGDet::detectMP3);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(ends.empty());
}

// An MPEG-1 system stream: packs of a 12-byte header and packets of `payload` bytes.
void writeSystemStream(Bytes& medium, std::size_t at, int packs, int packetsPerPack,
                       std::uint16_t payload, bool endCode) {
    for (int p = 0; p < packs; ++p) {
        putBytes(medium, at, {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01});
        at += 12;
        if (p == 0) {  // a system header in the first pack
            putBytes(medium, at, {0x00, 0x00, 0x01, 0xBB, 0x00, 0x06, 1, 2, 3, 4, 5, 6});
            at += 12;
        }
        for (int k = 0; k < packetsPerPack; ++k) {
            putBytes(medium, at,
                {0x00, 0x00, 0x01, 0xE0, std::uint8_t(payload >> 8), std::uint8_t(payload)});
            at += 6 + payload;
        }
    }
    if (endCode)
        putBytes(medium, at, {0x00, 0x00, 0x01, 0xB9});
}

TEST(MpegSystemDetector, FindsOneFileEndingWhereTheStreamEnds) {
    Bytes medium(40 * kMpegSector, 0xAA);
    writeSystemStream(medium, 3 * kMpegSector, 6, 2, 900, true);
    const std::size_t streamEnd = 3 * kMpegSector + 6 * 12 + 12 + 6 * 2 * 906;
    const auto [starts, ends] = scan(medium, &MPEGDet::detectMP1);
    // Found in the sector where the stream's first pack starts (its second pack lies in sector 6).
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0], 3);
    EXPECT_EQ(ends, std::vector<int>{int(streamEnd / kMpegSector)});
}

TEST(MpegSystemDetector, APackWithoutAFollowingPackStartsNothing) {
    Bytes medium(10 * kMpegSector, 0xAA);
    writeSystemStream(medium, kMpegSector, 1, 3, 100, false);
    const auto [starts, ends] = scan(medium, &MPEGDet::detectMP1);
    EXPECT_TRUE(starts.empty());
    EXPECT_TRUE(ends.empty());
}

TEST(MpegDetectors, KeepTheirOwnStreamsAndStartAfreshEachScan) {
    Bytes medium(40 * kMpegSector, 0xAA);
    writeSystemStream(medium, 0, 6, 2, 900, false);
    MPEGDet det;
    det.analyseMP1start();
    det.analyseMP3start();
    bool end = false;
    ASSERT_TRUE(det.detectMP1(medium, kMpegSector, end));
    // The audio detector finding nothing in the same sector does not end the system stream.
    EXPECT_FALSE(det.detectMP3(medium, kMpegSector, end));
    EXPECT_FALSE(end);
    EXPECT_TRUE(det.mp1Found);

    // A new scan forgets the stream and where the last one stopped.
    det.analyseMP1start();
    EXPECT_FALSE(det.mp1Found);
    EXPECT_EQ(det.nextScanPos, 0u);
}

}  // namespace
