// libFuzzer target for the MPEG detectors of the Mac video scan: the input is a medium of 512-byte
// sectors (the last one may be short). Each sector is examined as the scan loop does, with the
// bytes behind it that the medium still has; a second pass over the same medium after a reset
// finds the same stream starts, whatever the first pass left.

#include "mac/engine/MPEGDet.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

constexpr std::size_t kSector = 512;

std::vector<std::size_t> starts(MPEGDet& det, std::span<const std::uint8_t> medium, bool mp3) {
    if (mp3)
        det.analyseMP3start();
    else
        det.analyseMP1start();
    std::vector<std::size_t> found;
    for (std::size_t at = 0; at < medium.size(); at += kSector) {
        bool fileEnd = false;
        const auto rest = medium.subspan(at);
        if (mp3 ? det.detectMP3(rest, kSector, fileEnd) : det.detectMP1(rest, kSector, fileEnd))
            found.push_back(at);
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size, so that any read beyond it is caught.
    const std::vector<std::uint8_t> medium(data, data + size);
    if (size >= 4) {
        std::uint32_t frameLength = 0;
        if (isMP3HdrValid(std::span<const std::uint8_t, 4>(medium.data(), 4), frameLength) &&
            frameLength < 32)
            __builtin_trap();
    }
    for (const bool mp3 : {true, false}) {
        MPEGDet det;
        const auto first = starts(det, medium, mp3);
        if (starts(det, medium, mp3) != first)
            __builtin_trap();  // state left from the first pass changed the second
    }
    return 0;
}
