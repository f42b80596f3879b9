#pragma once
// The command line that formats a volume: mkfs.fat for "FAT" (FAT12 below 16 MiB, else FAT16)
// and "FAT32", mkntfs for "NTFS". Quick writes only the file system's structures; a full format
// also checks every sector (mkfs.fat -c) or writes zeros over the whole volume (mkntfs without
// -Q). The label is handed over as one argument, upper-cased for FAT as FAT labels are.

#include <QString>
#include <QStringList>
#include <cstdint>

struct FormatRequest {
    QString source;      // the device node or image file, an absolute path
    QString fileSystem;  // "FAT", "FAT32" or "NTFS"
    std::uint64_t volumeBytes = 0;
    std::uint32_t sectorSize = 512;
    std::uint32_t allocationBytes = 0;  // 0: the tool's default
    QString label;                      // at most 11 characters; empty: none
    bool quick = true;
};

struct FormatCommand {
    QString program;  // "mkfs.fat" or "mkntfs"; empty when refused
    QStringList args;
    QString error;  // why the request cannot be formatted
};

FormatCommand BuildFormatCommand(const FormatRequest& request);

// The formatting tool's full path, from the system folders only (never looked up in PATH);
// empty when it is not installed.
QString FormatToolPath(const QString& program);
