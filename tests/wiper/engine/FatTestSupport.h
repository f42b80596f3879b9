#pragma once
// FAT volumes made by hand for the scrubber's tests: a volume image in memory that records its
// writes, boot sectors of a chosen geometry, and directory entries (short, long-name, deleted).

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/base/ByteOrder.h"
#include "wiper/engine/fat/FatDevice.h"
#include "wiper/engine/fat/FatDirectory.h"

namespace fattest {

class MemoryFatDevice : public FatDevice {
public:
    explicit MemoryFatDevice(std::vector<std::uint8_t> image, bool held = true)
        : bytes(std::move(image)), writable(held) {}
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        if (offset > bytes.size() || out.size() > bytes.size() - offset)
            return false;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    }
    bool Write(std::uint64_t offset, std::span<const std::uint8_t> in) override {
        if (!writable || offset > bytes.size() || in.size() > bytes.size() - offset)
            return false;
        std::copy(in.begin(), in.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        writes.emplace_back(offset, in.size());
        return true;
    }
    bool Flush() override { return true; }
    bool Writable() const override { return writable; }
    std::uint64_t Size() const override { return reportedSize != 0 ? reportedSize : bytes.size(); }

    std::vector<std::uint8_t> bytes;
    bool writable;
    std::uint64_t reportedSize = 0;
    std::vector<std::pair<std::uint64_t, std::size_t>> writes;
};

struct Geometry {
    std::uint16_t bytesPerSector = 512;
    std::uint8_t sectorsPerCluster = 1;
    std::uint16_t reserved = 1;
    std::uint8_t fats = 2;
    std::uint16_t rootEntries = 512;
    std::uint32_t totalSectors = 0;
    std::uint16_t fatSectors16 = 0;
    std::uint32_t fatSectors32 = 0;
    std::uint32_t rootCluster = 2;
};

// A FAT12/16 (fat32 false) or FAT32 layout with the given number of data clusters.
inline Geometry geometryFor(std::uint32_t clusters, bool fat32) {
    Geometry g;
    const std::uint32_t bits = fat32 ? 32 : clusters < 4085 ? 12 : 16;
    const std::uint32_t fatSectors =
        static_cast<std::uint32_t>(((std::uint64_t{clusters} + 2) * bits / 8 + 1 + 511) / 512);
    if (fat32) {
        g.rootEntries = 0;
        g.fatSectors32 = fatSectors;
        g.reserved = 32;
    } else {
        g.fatSectors16 = static_cast<std::uint16_t>(fatSectors);
    }
    const std::uint32_t rootSectors = (g.rootEntries * 32 + 511) / 512;
    g.totalSectors = g.reserved + g.fats * fatSectors + rootSectors + clusters;
    return g;
}

inline std::vector<std::uint8_t> bootSector(const Geometry& g) {
    std::vector<std::uint8_t> s(512, 0);
    s[0] = 0xEB;
    s[1] = 0x3C;
    s[2] = 0x90;
    platform::putLe16(s, 11, g.bytesPerSector);
    s[13] = g.sectorsPerCluster;
    platform::putLe16(s, 14, g.reserved);
    s[16] = g.fats;
    platform::putLe16(s, 17, g.rootEntries);
    if (g.totalSectors < 65536)
        platform::putLe16(s, 19, static_cast<std::uint16_t>(g.totalSectors));
    else
        platform::putLe32(s, 32, g.totalSectors);
    platform::putLe16(s, 22, g.fatSectors16);
    platform::putLe32(s, 36, g.fatSectors32);
    platform::putLe32(s, 44, g.rootCluster);
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// A whole zeroed image of the geometry with its boot sector, FAT entries 0 and 1 set.
inline std::vector<std::uint8_t> image(const Geometry& g) {
    std::vector<std::uint8_t> bytes(
        std::max<std::size_t>(std::size_t{g.totalSectors} * g.bytesPerSector, 512), 0);
    const std::vector<std::uint8_t> boot = bootSector(g);
    std::copy(boot.begin(), boot.end(), bytes.begin());
    return bytes;
}

// A short entry: name11 is the 11 name bytes ("IMG_0001JPG").
inline std::vector<std::uint8_t> shortEntry(const char* name11, std::uint8_t attributes,
                                            std::uint32_t cluster = 0) {
    std::vector<std::uint8_t> e(32, 0);
    std::copy_n(name11, 11, e.begin());
    e[11] = attributes;
    platform::putLe16(e, 20, static_cast<std::uint16_t>(cluster >> 16));
    platform::putLe16(e, 26, static_cast<std::uint16_t>(cluster & 0xFFFF));
    platform::putLe32(e, 28, 1234);
    return e;
}

// The long-name entries of a name for the short entry, in the order they are stored.
inline std::vector<std::vector<std::uint8_t>> longEntries(const QString& name,
                                                          const std::vector<std::uint8_t>& shortE) {
    const std::uint8_t sum = fatdir::ShortNameChecksum(shortE);
    const int count = static_cast<int>((name.size() + 12) / 13);
    std::vector<std::vector<std::uint8_t>> entries;
    constexpr std::size_t offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    for (int ordinal = count; ordinal >= 1; --ordinal) {
        std::vector<std::uint8_t> e(32, 0);
        e[0] = static_cast<std::uint8_t>(ordinal | (ordinal == count ? 0x40 : 0));
        e[11] = 0x0F;
        e[13] = sum;
        for (int k = 0; k < 13; ++k) {
            const int at = (ordinal - 1) * 13 + k;
            const std::uint16_t c = at < name.size()    ? name[at].unicode()
                                    : at == name.size() ? 0
                                                        : 0xFFFF;
            platform::putLe16(e, offsets[k], c);
        }
        entries.push_back(e);
    }
    return entries;
}

inline std::vector<std::uint8_t> deleted(std::vector<std::uint8_t> e) {
    e[0] = 0xE5;
    return e;
}

// A directory of the given entries, padded with zero entries to size bytes.
inline std::vector<std::uint8_t> directory(const std::vector<std::vector<std::uint8_t>>& entries,
                                           std::size_t size = 512) {
    std::vector<std::uint8_t> d;
    for (const auto& e : entries)
        d.insert(d.end(), e.begin(), e.end());
    d.resize(std::max(size, d.size()), 0);
    return d;
}

// True when the bytes hold the text as it stands, as ASCII or as UTF-16 (long names).
inline bool holdsName(const QByteArray& bytes, const QString& text) {
    QByteArray wide;
    for (const QChar c : text) {
        wide += static_cast<char>(c.unicode() & 0xFF);
        wide += static_cast<char>(c.unicode() >> 8);
    }
    return bytes.contains(text.toLatin1()) || bytes.contains(wide);
}

// A device that hands everything on to another and records each write by byte offset and length.
class WriteRecordingDevice : public FatDevice {
public:
    using Writes = std::vector<std::pair<std::uint64_t, std::size_t>>;
    WriteRecordingDevice(FatDevice& device, Writes& writes) : device_(device), writes_(writes) {}
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override {
        return device_.Read(offset, out);
    }
    bool Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        writes_.emplace_back(offset, bytes.size());
        return device_.Write(offset, bytes);
    }
    bool Flush() override { return device_.Flush(); }
    bool Writable() const override { return device_.Writable(); }
    std::uint64_t Size() const override { return device_.Size(); }

private:
    FatDevice& device_;
    Writes& writes_;
};

}  // namespace fattest
