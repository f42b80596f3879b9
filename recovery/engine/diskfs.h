#pragma once
// A volume: an object that reads sectors relative to its own start on a device and examines
// them during a scan. What a volume finds is a found file (CustomFile.h).
//
// A scan session is beginScan, examineSector for every sector in order, endScan.

#include <cstdint>
#include <span>

class TDevice;
class TStatusDialog;

class TCustomDrive {
public:
    TCustomDrive(TDevice* device, std::uint64_t sectorOffset)
        : device_(device), sectorOffset_(sectorOffset) {}
    virtual ~TCustomDrive();
    TCustomDrive(const TCustomDrive&) = delete;
    TCustomDrive& operator=(const TCustomDrive&) = delete;

    // The device the volume lies on (not owned).
    TDevice* device() const { return device_; }
    // Added to every volume sector number to get the device sector.
    std::uint64_t sectorOffset() const { return sectorOffset_; }

    // Reads count volume sectors into dest (count × sector size bytes).
    virtual bool readVolumeSectors(std::uint64_t sector, std::uint16_t count, bool showErrors,
                                   std::span<std::uint8_t> dest) = 0;
    virtual bool mount() = 0;
    virtual void scanDirectories() = 0;
    virtual void beginScan() = 0;
    virtual void endScan(TStatusDialog* progress) = 0;
    // data: the sector followed by the sectors behind it that are available (data.size() bytes).
    virtual void examineSector(std::uint64_t sector, std::span<const std::uint8_t> data,
                               int scanMode) = 0;

private:
    TDevice* device_;
    std::uint64_t sectorOffset_;
};
