#include "pictures/JpegScans.h"

#include <cstring>

namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kTem = 0x01;

bool restart(std::uint8_t m) {
    return m >= 0xD0 && m <= 0xD7;
}

// The position of the first marker at or after `at` that ends entropy-coded data: a 0xFF
// followed by neither a stuffed zero, a fill byte nor a restart marker. size when none.
std::size_t endOfEntropyData(std::span<const std::uint8_t> b, std::size_t at) {
    while (at < b.size()) {
        const void* found = std::memchr(b.data() + at, kMarker, b.size() - at);
        if (found == nullptr)
            return b.size();
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - b.data());
        if (at + 1 >= b.size())
            return b.size();
        const std::uint8_t next = b[at + 1];
        if (next == 0x00 || restart(next) || next == kMarker) {
            at += next == kMarker ? 1 : 2;
            continue;
        }
        return at;
    }
    return b.size();
}

}  // namespace

int CountJpegScans(std::span<const std::uint8_t> b, int limit) {
    if (b.size() < 2 || b[0] != kMarker || b[1] != kStartOfImage)
        return 0;
    int scans = 0;
    std::size_t at = 2;
    while (at + 1 < b.size() && scans <= limit) {
        if (b[at] != kMarker)
            return scans;  // not a marker where one must stand: the structure ends here
        const std::uint8_t m = b[at + 1];
        if (m == kMarker) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (m == kEndOfImage)
            return scans;
        if (restart(m) || m == kTem)
            continue;
        if (at + 2 > b.size())
            return scans;
        const std::size_t length = (std::size_t{b[at]} << 8) | b[at + 1];
        if (length < 2)
            return scans;
        at += length;
        if (m == kStartOfScan) {
            ++scans;
            at = endOfEntropyData(b, at);
        }
    }
    return scans;
}
