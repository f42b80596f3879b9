#pragma once
// The MPEG detectors of the video scan: MPEG audio frame chains (MP3) and MPEG-1 system streams
// (MPG). Each follows its stream from sector to sector and says in which sector a new stream
// starts and where a followed stream ended (the file-end flag). The two detectors keep separate
// state, so one detector's resets never end the other's stream.
//
// Threads: the scan's thread.

#include <array>
#include <cstdint>
#include <span>

// The frame length of a valid MPEG audio frame header (ISO/IEC 11172-3): the four header bytes.
// False for an invalid header or a frame shorter than 32 bytes.
bool isMP3HdrValid(std::span<const std::uint8_t, 4> header, std::uint32_t& frameLength);

class MPEGDet {
public:
    // Starts a new scan: forgets every followed stream and position.
    void analyseMP3start();
    void analyseMP1start();

    // data: the examined sector and the bytes behind it that are available (nothing beyond is
    // read); analyseSize: the bytes of one sector. True when a new stream starts in this sector;
    // fileEnd tells whether a followed stream ended in it.
    bool detectMP3(std::span<const std::uint8_t> data, std::uint32_t analyseSize, bool& fileEnd);
    bool detectMP1(std::span<const std::uint8_t> data, std::uint32_t analyseSize, bool& fileEnd);

    // MPEG audio: consecutive valid frames met, where the next sector's search goes on, and
    // whether a stream is being followed.
    std::uint32_t frameCount = 0;
    std::uint32_t nextSyncPos = 0;
    bool mp3Found = false;
    // MPEG-1 system streams: packets and packs since the last reset, where the next sector's
    // search goes on, the state (0: a pack header is due, 1: inside the packets of a pack), the
    // kind of the last pack (0 MPEG-1, 1 MPEG-2) and whether a stream is being followed.
    std::uint32_t packetNo = 0;
    std::uint32_t packNo = 0;
    std::uint32_t nextScanPos = 0;
    std::int32_t state = 0;
    std::int32_t layer = 0;
    bool mp1Found = false;

private:
    void resetSystemStream(bool& fileEnd);
};
