#pragma once
// What the free-MFT-record scrubber needs to know of an NTFS volume, read from its boot sector:
// sector and cluster sizes, the size of one MFT record and where the MFT and its mirror begin.
// Any thread; only parses.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

struct NtfsVolumeData {
    std::uint32_t bytesPerSector = 0;
    std::uint32_t bytesPerCluster = 0;
    std::uint32_t bytesPerRecord = 0;  // one MFT file record
    std::uint64_t totalClusters = 0;   // clusters of the volume
    std::uint64_t mftStartLcn = 0;
    std::uint64_t mft2StartLcn = 0;  // kept, not used
};

// The volume data of a boot sector (its first 512 bytes at least); nothing, with the reason, when
// it is no NTFS boot sector or its sizes are out of the file system's bounds. The sectors per
// cluster byte above 0x80 and a negative clusters per record byte are powers of two (2^(256-n)
// sectors, 2^-n bytes).
std::optional<NtfsVolumeData> NtfsVolumeDataOf(std::span<const std::uint8_t> boot, QString& error);
