#pragma once
// A small camera raw file (a TIFF tagged as Canon raw) whose directory chain goes on far behind
// its preview, as camera files keep it: the first directory and the preview (a JPEG) lie at the
// start, the thumbnail and raw directories 100 sectors in, beyond the 65 sectors a scan holds
// in view behind a sector. The preview and the raw data both begin with a JPEG header on a
// sector of their own, so a scan that does not know the file's length opens files inside it.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace testsupport {

inline std::vector<std::uint8_t> canonRawWithFarDirectories() {
    constexpr std::uint32_t kSector = 512;
    constexpr std::uint32_t kPreviewAt = 2 * kSector;
    constexpr std::uint32_t kPreviewLength = 60 * kSector;
    constexpr std::uint32_t kThumbIfd = 100 * kSector;
    constexpr std::uint32_t kRawIfd = kThumbIfd + 200;
    constexpr std::uint32_t kRawAt = 102 * kSector;
    constexpr std::uint32_t kRawLength = 40000;
    std::vector<std::uint8_t> b(kRawAt + kRawLength, 0);
    const auto u16 = [&b](std::uint32_t at, std::uint32_t v) {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    const auto u32 = [&](std::uint32_t at, std::uint32_t v) {
        u16(at, v & 0xFFFF);
        u16(at + 2, v >> 16);
    };
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const auto ifd = [&](std::uint32_t at, const std::vector<Entry>& entries, std::uint32_t next) {
        u16(at, static_cast<std::uint32_t>(entries.size()));
        std::uint32_t p = at + 2;
        for (const Entry& e : entries) {
            u16(p, e.tag);
            u16(p + 2, e.type);
            u32(p + 4, e.count);
            u32(p + 8, e.value);
            p += 12;
        }
        u32(p, next);
    };
    // Bytes that start nothing: below 0x80, and every sector begins with 'Z'.
    std::uint32_t x = 4711;
    const auto fill = [&](std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t k = from; k < to; ++k) {
            x = x * 1103515245u + 12345u;
            b[k] = k % kSector == 0 ? 'Z' : static_cast<std::uint8_t>((x >> 16) & 0x7F);
        }
    };
    fill(kPreviewAt, kPreviewAt + kPreviewLength);
    fill(kRawAt, kRawAt + kRawLength);
    const std::uint8_t jfif[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
    std::copy(std::begin(jfif), std::end(jfif), b.begin() + kPreviewAt);
    b[kPreviewAt + kPreviewLength - 2] = 0xFF;
    b[kPreviewAt + kPreviewLength - 1] = 0xD9;
    const std::uint8_t lossless[] = {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x14};
    std::copy(std::begin(lossless), std::end(lossless), b.begin() + kRawAt);

    b[0] = 'I';
    b[1] = 'I';
    u16(2, 42);
    u32(4, 16);
    b[8] = 'C';
    b[9] = 'R';
    b[10] = 2;
    u32(12, kRawIfd);
    ifd(16,
        {{256, 3, 1, 64},
         {257, 3, 1, 48},
         {259, 3, 1, 6},
         {273, 4, 1, kPreviewAt},
         {279, 4, 1, kPreviewLength},
         {34665, 4, 1, 200}},
        kThumbIfd);
    ifd(200, {{36864, 7, 4, 0x31323230}}, 0);  // "0221"
    ifd(kThumbIfd, {{259, 3, 1, 6}, {513, 4, 1, kPreviewAt}, {514, 4, 1, kPreviewLength}}, kRawIfd);
    ifd(kRawIfd,
        {{259, 3, 1, 6},
         {273, 4, 1, kRawAt},
         {279, 4, 1, kRawLength},
         {50648, 3, 1, 0},
         {50656, 3, 1, 1}},
        0);
    return b;
}

}  // namespace testsupport
