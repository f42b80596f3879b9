#pragma once
// The size of a medium as the drive, erase and scan windows show it: total sectors × bytes per
// sector in MB (1024 × 1024 bytes), single precision, two decimals in the number format of the
// program's language (Lang sets it: "15189.50 MB", "15189,50 MB").

#include <QLocale>
#include <QString>
#include <cstdint>

inline QString MegabytesText(float megabytes) {
    return QLocale().toString(static_cast<double>(megabytes), 'f', 2) + QStringLiteral(" MB");
}

inline QString MediumSizeText(std::uint64_t totalSec, std::int32_t bytesPerSector) {
    const std::uint64_t bytes = totalSec * static_cast<std::uint64_t>(bytesPerSector);
    return MegabytesText(static_cast<float>(bytes) / 1024 / 1024);
}
