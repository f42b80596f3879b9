#pragma once
// The size of a medium as the drive and erase windows show it: total sectors × bytes per sector
// in MB (1024 × 1024 bytes), single precision, "%.2f MB".

#include <QString>
#include <cstdint>

inline QString MediumSizeText(std::uint64_t totalSec, std::int32_t bytesPerSector) {
    const std::uint64_t bytes = totalSec * static_cast<std::uint64_t>(bytesPerSector);
    const float megabytes = static_cast<float>(bytes) / 1024 / 1024;
    return QString::asprintf("%.2f MB", static_cast<double>(megabytes));
}
