#pragma once
// One medium of the device list: its display name, raw node path, type (4 for CD or DVD, 0
// otherwise), bytes per sector and sector count. Raw access is added by the device layer.

#include <QString>
#include <cstdint>

class GStorageDevice {
public:
    const QString& name() const { return mName; }
    const QString& filePath() const { return mFilePath; }
    std::int32_t type() const { return mType; }
    std::int32_t bytesPerSector() const { return mBytesPerSector; }
    std::int32_t totalSec() const { return mTotalSec; }

    void setName(const QString& name) { mName = name; }
    void setFilePath(const QString& path) { mFilePath = path; }
    void setType(std::int32_t type) { mType = type; }
    void setBytesPerSector(std::int32_t n) { mBytesPerSector = n; }
    void setTotalSec(std::int32_t n) { mTotalSec = n; }

private:
    QString mName;
    QString mFilePath;
    std::int32_t mType = 0;
    std::int32_t mBytesPerSector = 0;
    std::int32_t mTotalSec = 0;
};
