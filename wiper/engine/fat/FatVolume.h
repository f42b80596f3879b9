#pragma once
// Raw access to one FAT volume for the directory-entry scrubber: the boot sector, the FAT type
// (FAT12, FAT16 or FAT32, told apart by the standard cluster-count limits 4085 and 65525), the
// first file allocation table, cluster chains, and sector reads and writes. Writes go only to a
// device that is held exclusively, only inside the volume and never over its boot sector or
// FATs. Every failure is a result with the reason in Error(); nothing is shown from here.
//
// Threads: one thread at a time per object.

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "wiper/engine/fat/FatDevice.h"
#include "wiper/engine/volumes/FsType.h"

class FatVolume {
public:
    // The standard limits: fewer clusters than these are FAT12, then FAT16; from 65525 FAT32.
    static constexpr std::uint32_t kFat12Limit = 4085;
    static constexpr std::uint32_t kFat16Limit = 65525;
    // LoadFat results.
    static constexpr int kReadFailed = 0;
    static constexpr int kLoaded = 1;
    static constexpr int kImplausible = 2;

    // The device is borrowed and must outlive the volume.
    explicit FatVolume(FatDevice& device) : m_device(device) {}

    // ReadBootSector, DecideFatType and LoadFat: the volume ready for chains and directories;
    // false with Error() when a step failed.
    bool Prepare();
    // Reads sector 0 and takes the geometry from it; false with Error() when it cannot be read
    // or holds no plausible FAT geometry.
    bool ReadBootSector();
    // Counts the clusters and decides the type; false with Error() when the boot sector's
    // layout contradicts the count or the volume does not fit its medium.
    bool DecideFatType();
    // Loads the first FAT and checks every entry of a data cluster (kLoaded); kReadFailed or
    // kImplausible drop it.
    int LoadFat();
    void FreeFat() { m_fat.clear(); }
    bool FatLoaded() const { return !m_fat.empty(); }

    // The FAT entry of a cluster (0 outside the loaded FAT).
    std::uint32_t GetEntry(std::uint32_t cluster) const;
    // The clusters of the chain starting at first; nullopt (with Error()) when the chain leaves
    // the volume, ends on a free, reserved or bad mark, or loops.
    std::optional<std::vector<std::uint32_t>> Chain(std::uint32_t first);
    // The bytes of the chain; false as for Chain.
    bool GetChainSize(std::uint32_t first, std::uint64_t& bytes);
    // Reads the chain's clusters one after the other into out (at least the chain's size).
    bool ReadClusters(std::uint32_t first, std::span<std::uint8_t> out);
    // Writes them from bytes, each through LockedWrite, and flushes; the result of the last
    // write (1 written, 0 failed).
    int WriteClusters(std::uint32_t first, std::span<const std::uint8_t> bytes);
    // Reads count sectors from the first one.
    bool Read(std::uint64_t firstSector, std::uint32_t count, std::span<std::uint8_t> out);
    // Writes count sectors of a directory area (the fixed root or the data area): 1 written, 0
    // refused (device not held exclusively, outside the area) or failed.
    int LockedWrite(std::uint64_t firstSector, std::uint32_t count,
                    std::span<const std::uint8_t> bytes);
    bool Flush() { return m_device.Flush(); }

    FsType Type() const { return m_type; }
    std::uint32_t BytesPerSector() const { return m_nBytesPerSector; }
    std::uint32_t SectorsPerCluster() const { return m_nSectorsPerCluster; }
    std::uint32_t BytesPerCluster() const { return m_nBytesPerSector * m_nSectorsPerCluster; }
    std::uint32_t ReservedSectors() const { return m_nReservedSectors; }
    std::uint32_t FatSectors() const { return m_nFatSectors; }
    std::uint32_t FatCount() const { return m_nFatCount; }
    // The bytes of the loaded first FAT (empty when none is loaded).
    std::span<const std::uint8_t> FatBytes() const { return m_fat; }
    std::uint32_t FirstDataSector() const { return m_nFirstDataSector; }
    std::uint32_t TotalSectors() const { return m_nTotalSectors; }
    std::uint32_t ClusterCount() const { return m_nClusterCount; }
    std::uint32_t RootDirSectors() const { return m_nRootDirSectors; }
    // FAT12/16: the first sector of the fixed root; FAT32: the root's first cluster.
    std::uint32_t RootStart() const { return m_nRootStart; }
    std::uint32_t FirstReserved() const { return m_nFirstReserved; }
    std::uint32_t BadCluster() const { return m_nBadCluster; }
    std::uint32_t EndOfChainMask() const { return m_nEndOfChainMask; }
    // The first sector of a data cluster.
    std::uint64_t ClusterSector(std::uint32_t cluster) const;

    // What failed last, for the user; Fail sets it and gives false.
    const QString& Error() const { return m_error; }
    bool Fail(const QString& error);

private:
    FatDevice& m_device;
    FsType m_type = FsType::Unknown;
    bool m_bFat32Layout = false;
    std::uint32_t m_nBytesPerSector = 0;
    std::uint32_t m_nSectorsPerCluster = 0;
    std::uint32_t m_nReservedSectors = 0;
    std::uint32_t m_nFatCount = 0;
    std::uint32_t m_nFatSectors = 0;
    std::uint32_t m_nRootEntries = 0;
    std::uint32_t m_nFirstDataSector = 0;
    std::uint32_t m_nTotalSectors = 0;
    std::uint32_t m_nClusterCount = 0;
    std::uint32_t m_nRootDirSectors = 0;
    std::uint32_t m_nRootStart = 0;
    std::uint32_t m_nEndOfChainMask = 0xFFF;
    std::uint32_t m_nFirstReserved = 0xFF0;
    std::uint32_t m_nBadCluster = 0xFF7;
    std::vector<std::uint8_t> m_fat;
    QString m_error;
};
