#pragma once
// One medium of tembrixmac: its name, kind and sizes, and the operations of an open device.
// The base does nothing; GStorageDevice reads and writes a device node.
//
// Main thread only.

#include <cstdint>
#include <span>
#include <string>

namespace mac {

inline constexpr std::int32_t kDeviceTypeOther = 0;
inline constexpr std::int32_t kDeviceTypeOptical = 4;  // CD or DVD media
inline constexpr std::int32_t kAttrAccessRefused = 4;  // an open was refused for lack of rights
inline constexpr std::int32_t kAttrListed = 8;         // found by the device list

class GCustomDevice {
public:
    GCustomDevice() = default;
    virtual ~GCustomDevice() = default;
    GCustomDevice(const GCustomDevice&) = delete;
    GCustomDevice& operator=(const GCustomDevice&) = delete;

    void setName(std::string name) { mName = std::move(name); }
    const std::string& name() const { return mName; }
    void setType(std::int32_t type) { mType = type; }
    std::int32_t type() const { return mType; }
    void setAttributes(std::int32_t attributes) { mAttr = attributes; }
    std::int32_t attributes() const { return mAttr; }
    void setTracksPerHead(std::int32_t n) { mTracksPerHead = n; }
    void setSectorsPerTrack(std::int32_t n) { mSectorsPerTrack = n; }
    // Sets both the data and the gross bytes per sector.
    virtual void setBytesPerSector(std::int32_t n) {
        mBytesPerSector = n;
        mGrossBytesPerSector = n;
    }
    std::int32_t bytesPerSector() const { return mBytesPerSector; }
    std::int32_t grossBytesPerSector() const { return mGrossBytesPerSector; }
    void setTotalSec(std::uint64_t n) { mTotalSec = n; }
    std::uint64_t totalSec() const { return mTotalSec; }

    // write: open for writing only, else for reading only. authorize: when the system refuses
    // for lack of rights, ask for access once.
    virtual bool openDevice(bool write, bool authorize) {
        (void)write;
        (void)authorize;
        return false;
    }
    virtual bool detectParams() { return false; }
    virtual void closeDevice() {}
    // Makes every sector written so far reach the medium; false when it could not.
    virtual bool flushDevice() { return false; }
    // Whole sectors read into / written from buffer; 0 on failure.
    virtual std::uint32_t readSectors(std::span<std::uint8_t> buffer, std::uint64_t first,
                                      std::uint32_t count) {
        (void)buffer;
        (void)first;
        (void)count;
        return 0;
    }
    virtual std::uint32_t writeSectors(std::span<const std::uint8_t> buffer, std::uint64_t first,
                                       std::uint32_t count) {
        (void)buffer;
        (void)first;
        (void)count;
        return 0;
    }

protected:
    std::string mName;
    std::int32_t mType = kDeviceTypeOther;
    std::int32_t mAttr = 0;
    std::int32_t mHeads = 0;  // geometry: not known for device nodes
    std::int32_t mTracksPerHead = 0;
    std::int32_t mSectorsPerTrack = 0;
    std::int32_t mBytesPerSector = 0;
    std::uint64_t mTotalSec = 0;
    std::int32_t mGrossBytesPerSector = 0;
};

}  // namespace mac
