#pragma once
// The raw volume over a whole device.

#include <cstdint>

class TDevice;

class TRawdrive {
public:
    explicit TRawdrive(TDevice* device, std::uint64_t sectorOffset = 0)
        : device_(device), sectorOffset_(sectorOffset) {}
    virtual ~TRawdrive() = default;

    TDevice* device() const { return device_; }
    std::uint64_t sectorOffset() const { return sectorOffset_; }

private:
    TDevice* device_;
    std::uint64_t sectorOffset_;
};
