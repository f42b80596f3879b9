#pragma once
// A volume in memory for the free-MFT-record scrubber's tests and fuzzing: reads and writes land
// in a byte vector, every write is logged, writes can be made to fail, and nothing outside the
// vector is ever touched.

#include <QString>
#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "wiper/engine/ntfs/MftVolumeAccess.h"

// What the scrubber did to the memory volume.
struct MemoryVolumeLog {
    std::vector<std::pair<std::uint64_t, std::size_t>> writes;
    int flushes = 0;
    bool closed = false;
    bool failWrites = false;
};

class MemoryVolume : public MftVolumeAccess {
public:
    MemoryVolume(std::vector<std::uint8_t>& image, MemoryVolumeLog& log)
        : image_(image), log_(log) {}
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out, QString& error) override {
        if (!inside(offset, out.size())) {
            error = "beyond the volume";
            return false;
        }
        std::copy_n(image_.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
        return true;
    }
    bool Write(std::uint64_t offset, std::span<const std::uint8_t> data, QString& error) override {
        if (log_.failWrites || !inside(offset, data.size())) {
            error = "card.img: writing failed: Input/output error";
            return false;
        }
        log_.writes.emplace_back(offset, data.size());
        std::copy(data.begin(), data.end(), image_.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    bool Flush(QString&) override {
        ++log_.flushes;
        return true;
    }
    bool Close(QString&) override {
        log_.closed = true;
        return true;
    }

private:
    bool inside(std::uint64_t offset, std::size_t length) const {
        return offset <= image_.size() && length <= image_.size() - offset;
    }
    std::vector<std::uint8_t>& image_;
    MemoryVolumeLog& log_;
};
