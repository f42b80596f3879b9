/*
 * Reads a FAT volume's geometry from its boot sector, decides its type from the cluster count,
 * loads and checks the first FAT, and then follows cluster chains to read and write directory
 * clusters. Prepare runs the three setup steps in order, and each step needs the fields the one
 * before it set. Chain, and everything built on it, refuses to work while no FAT is loaded. Every
 * failure records its reason through Fail, and every write passes LockedWrite's checks of the
 * device and the directory area.
 */
#include "wiper/engine/fat/FatVolume.h"

#include "platform/base/ByteOrder.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

// Zero is excluded, so a sector or cluster size of 0 fails the geometry check.
bool isPowerOfTwo(std::uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Bits of one FAT entry of a type.
std::uint32_t entryBits(FsType type) {
    return type == FsType::Fat32 ? 32 : type == FsType::Fat16 ? 16 : 12;
}

}  // namespace

// Returns false so that bool methods can end with return Fail(...); the methods that return int
// call it and then return their own code.
bool FatVolume::Fail(const QString& error) {
    m_error = error;
    return false;
}

bool FatVolume::Prepare() {
    // The && stops at the first failure and keeps the order the steps need: DecideFatType works on
    // the boot sector's geometry, and LoadFat works on the type and cluster count.
    return ReadBootSector() && DecideFatType() && LoadFat() == kLoaded;
}

bool FatVolume::ReadBootSector() {
    // Reset first, so that a failed read leaves the type Unknown and DecideFatType refuses to run
    // on stale geometry.
    m_type = FsType::Unknown;
    // The fields lie in the first 512 bytes, which every sector size holds.
    std::vector<std::uint8_t> sector(512, 0);
    if (!m_device.Read(0, sector))
        return Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_BOOT_UNREADABLE));
    const platform::LeReader boot(sector);
    // A field outside the buffer becomes 0, which the checks below reject.
    m_nBytesPerSector = boot.u16(11).value_or(0);
    m_nSectorsPerCluster = boot.u8(13).value_or(0);
    m_nReservedSectors = boot.u16(14).value_or(0);
    m_nFatCount = boot.u8(16).value_or(0);
    m_nRootEntries = boot.u16(17).value_or(0);
    const std::uint32_t total16 = boot.u16(19).value_or(0);
    const std::uint32_t fat16 = boot.u16(22).value_or(0);
    m_nTotalSectors = total16 != 0 ? total16 : boot.u32(32).value_or(0);
    // The FAT32 layout is the one whose 16-bit FAT size is zero.
    m_bFat32Layout = fat16 == 0;
    m_nFatSectors = m_bFat32Layout ? boot.u32(36).value_or(0) : fat16;
    const bool sizes = m_nBytesPerSector >= 512 && m_nBytesPerSector <= 4096 &&
                       isPowerOfTwo(m_nBytesPerSector) && isPowerOfTwo(m_nSectorsPerCluster) &&
                       m_nSectorsPerCluster <= 128;
    if (!sizes || m_nReservedSectors == 0 || m_nFatCount == 0 || m_nFatSectors == 0 ||
        m_nTotalSectors == 0)
        return Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_NO_GEOMETRY));
    if (m_bFat32Layout) {
        m_nRootDirSectors = 0;
        m_nRootStart = boot.u32(44).value_or(0);
        // FAT32 has no fixed root, so data starts right after the reserved sectors and every FAT
        // copy. Checking the sum against the total keeps DecideFatType's subtraction from going
        // below zero.
        const std::uint64_t dataStart =
            std::uint64_t{m_nFatCount} * m_nFatSectors + m_nReservedSectors;
        if (dataStart > m_nTotalSectors)
            return Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_FATS_DO_NOT_FIT));
        m_nFirstDataSector = static_cast<std::uint32_t>(dataStart);
    } else {
        // Each root entry takes 32 bytes, rounded up to whole sectors: 512 entries at 512 bytes
        // per sector give 32 sectors.
        m_nRootDirSectors = (m_nRootEntries * 32 + m_nBytesPerSector - 1) / m_nBytesPerSector;
        const std::uint64_t rootStart =
            std::uint64_t{m_nFatCount} * m_nFatSectors + m_nReservedSectors;
        if (m_nRootDirSectors == 0 || rootStart + m_nRootDirSectors > m_nTotalSectors)
            return Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_ROOT_DOES_NOT_FIT));
        m_nRootStart = static_cast<std::uint32_t>(rootStart);
        m_nFirstDataSector = m_nRootStart + m_nRootDirSectors;
    }
    // Only a marker that the geometry was read; DecideFatType replaces it with the exact type.
    m_type = FsType::Fat;
    return true;
}

bool FatVolume::DecideFatType() {
    if (m_type == FsType::Unknown || m_nSectorsPerCluster == 0)
        return Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_NO_GEOMETRY));
    // Example: 20000 sectors, data from sector 100 and 4 sectors per cluster give 4975 clusters,
    // which is FAT16.
    m_nClusterCount = (m_nTotalSectors - m_nFirstDataSector) / m_nSectorsPerCluster;
    m_type = m_nClusterCount < kFat12Limit   ? FsType::Fat12
             : m_nClusterCount < kFat16Limit ? FsType::Fat16
                                             : FsType::Fat32;
    const bool fat32 = m_type == FsType::Fat32;
    // The count must agree with the layout the boot sector chose (a zero 16-bit FAT size only for
    // FAT32), and FAT32 must declare no fixed root entries.
    if (m_nClusterCount == 0 || fat32 != m_bFat32Layout || (fat32 && m_nRootEntries != 0))
        return Fail(
            skarvel::FormatResString(skarvel::res::IDS_FAT_LAYOUT_MISMATCH, {m_nClusterCount}));
    switch (m_type) {
        case FsType::Fat32:
            m_nEndOfChainMask = 0x0FFFFFFF;
            m_nFirstReserved = 0x0FFFFFF0;
            m_nBadCluster = 0x0FFFFFF7;
            break;
        case FsType::Fat16:
            m_nEndOfChainMask = 0xFFFF;
            m_nFirstReserved = 0xFFF0;
            m_nBadCluster = 0xFFF7;
            break;
        default:
            m_nEndOfChainMask = 0xFFF;
            m_nFirstReserved = 0xFF0;
            m_nBadCluster = 0xFF7;
            break;
    }
    // Data clusters are numbered 2 to clusterCount + 1, so the FAT32 root cluster must lie in that
    // range.
    if (fat32 && (m_nRootStart < 2 || m_nRootStart > m_nClusterCount + 1))
        return Fail(
            skarvel::FormatResString(skarvel::res::IDS_FAT_ROOT_CLUSTER_OUTSIDE, {m_nRootStart}));
    // The + 2 is for the entries of clusters 0 and 1. The + 1 covers the half byte that the
    // division drops for FAT12: 4001 entries give 6001 bytes, yet the last one, cluster 4000, is
    // read as two bytes at offset 6000, so 6002 bytes are needed.
    const std::uint64_t fatBytesNeeded =
        (std::uint64_t{m_nClusterCount} + 2) * entryBits(m_type) / 8 + 1;
    if (std::uint64_t{m_nFatSectors} * m_nBytesPerSector < fatBytesNeeded)
        return Fail(skarvel::FormatResString(skarvel::res::IDS_FAT_TOO_SMALL, {m_nClusterCount}));
    const std::uint64_t size = m_device.Size();
    // A size of 0 counts as unknown, and then the volume is not checked against the medium.
    if (size != 0 && std::uint64_t{m_nTotalSectors} * m_nBytesPerSector > size)
        return Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_LARGER_THAN_MEDIUM));
    return true;
}

int FatVolume::LoadFat() {
    FreeFat();
    if (m_type != FsType::Fat12 && m_type != FsType::Fat16 && m_type != FsType::Fat32) {
        Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_TYPE_UNKNOWN));
        return kReadFailed;
    }
    // The sectors that hold the entries of every data cluster.
    const std::uint64_t needed =
        ((std::uint64_t{m_nClusterCount} + 2) * entryBits(m_type) / 8 + 1 + m_nBytesPerSector - 1) /
        m_nBytesPerSector;
    const auto sectors = static_cast<std::uint32_t>(std::min<std::uint64_t>(needed, m_nFatSectors));
    std::vector<std::uint8_t> fat(std::size_t{sectors} * m_nBytesPerSector, 0);
    if (!Read(m_nReservedSectors, sectors, fat)) {
        Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_UNREADABLE));
        return kReadFailed;
    }
    m_fat = std::move(fat);
    const std::uint32_t last = m_nClusterCount + 1;
    for (std::uint32_t n = 2; n <= last; ++n) {
        const std::uint32_t entry = GetEntry(n);
        // An entry is accepted when it is free, a cluster number up to the last data cluster, or a
        // reserved, bad or end-of-chain mark. An entry that points past the last cluster but below
        // the reserved marks is damage, and the whole FAT is dropped.
        if (entry > last && (entry < m_nFirstReserved || entry > m_nEndOfChainMask)) {
            FreeFat();
            Fail(skarvel::FormatResString(skarvel::res::IDS_FAT_DAMAGED_ENTRY, {n, entry}));
            return kImplausible;
        }
    }
    return kLoaded;
}

std::uint32_t FatVolume::GetEntry(std::uint32_t cluster) const {
    const platform::LeReader fat(m_fat);
    switch (m_type) {
        case FsType::Fat32:
            return fat.u32(std::size_t{cluster} * 4).value_or(0) & 0x0FFFFFFF;
        case FsType::Fat16:
            return fat.u16(std::size_t{cluster} * 2).value_or(0);
        default: {
            // FAT12 packs two entries into three bytes. Cluster 3 reads the two bytes at offset 4
            // and, being odd, takes their top 12 bits; cluster 2 reads offset 3 and keeps the low
            // 12 bits.
            const std::uint32_t word = fat.u16(std::size_t{cluster} * 3 / 2).value_or(0);
            return (cluster & 1) != 0 ? word >> 4 : word & 0xFFF;
        }
    }
}

std::optional<std::vector<std::uint32_t>> FatVolume::Chain(std::uint32_t first) {
    if (m_fat.empty()) {
        Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_NOT_LOADED));
        return std::nullopt;
    }
    std::vector<std::uint32_t> clusters;
    const std::uint32_t last = m_nClusterCount + 1;
    std::uint32_t current = first;
    while (current >= 2 && current <= last) {
        // A chain longer than the volume has clusters runs in a circle.
        if (clusters.size() >= m_nClusterCount) {
            Fail(skarvel::FormatResString(skarvel::res::IDS_FAT_CHAIN_LOOPS, {first}));
            return std::nullopt;
        }
        clusters.push_back(current);
        current = GetEntry(current);
    }
    // Only the end marks, above the bad mark and up to the mask, end a chain well, and a start
    // outside the data clusters gives no clusters. On FAT16, 5 -> 6 -> 0xFFFF gives {5, 6}, while
    // 5 -> 0 fails.
    if (clusters.empty() || current <= m_nBadCluster || current > m_nEndOfChainMask) {
        Fail(skarvel::FormatResString(skarvel::res::IDS_FAT_CHAIN_BROKEN, {first}));
        return std::nullopt;
    }
    return clusters;
}

bool FatVolume::GetChainSize(std::uint32_t first, std::uint64_t& bytes) {
    const auto clusters = Chain(first);
    if (!clusters)
        return false;
    bytes = std::uint64_t{clusters->size()} * BytesPerCluster();
    return true;
}

std::uint64_t FatVolume::ClusterSector(std::uint32_t cluster) const {
    // Cluster 2 is the first of the data area: cluster 5, with 8 sectors per cluster and data from
    // sector 1000, starts at sector 1024.
    return std::uint64_t{cluster - 2} * m_nSectorsPerCluster + m_nFirstDataSector;
}

bool FatVolume::ReadClusters(std::uint32_t first, std::span<std::uint8_t> out) {
    const auto clusters = Chain(first);
    if (!clusters)
        return false;
    const std::size_t step = BytesPerCluster();
    if (out.size() < clusters->size() * step)
        return Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_BUFFER_TOO_SMALL));
    std::size_t at = 0;
    // The clusters of a chain need not lie next to each other, so each one is read at its own
    // sector into the next slice of out.
    for (const std::uint32_t c : *clusters) {
        if (!Read(ClusterSector(c), m_nSectorsPerCluster, out.subspan(at, step)))
            return false;
        at += step;
    }
    return true;
}

int FatVolume::WriteClusters(std::uint32_t first, std::span<const std::uint8_t> bytes) {
    const auto clusters = Chain(first);
    if (!clusters)
        return 0;
    const std::size_t step = BytesPerCluster();
    if (bytes.size() < clusters->size() * step) {
        Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_BUFFER_TOO_SMALL));
        return 0;
    }
    int result = 1;
    std::size_t at = 0;
    for (const std::uint32_t c : *clusters) {
        // Any write that does not give 1 stops the loop and becomes the result.
        result = LockedWrite(ClusterSector(c), m_nSectorsPerCluster, bytes.subspan(at, step));
        if (result != 1)
            break;
        at += step;
    }
    // The device is flushed even after a failed write. A flush failure only turns a full success
    // into 0, so an earlier failure's reason stays in Error().
    if (!m_device.Flush() && result == 1) {
        Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_FOLDER_NOT_STORED));
        result = 0;
    }
    return result;
}

bool FatVolume::Read(std::uint64_t firstSector, std::uint32_t count, std::span<std::uint8_t> out) {
    const std::uint64_t bytes = std::uint64_t{count} * m_nBytesPerSector;
    if (m_nBytesPerSector == 0 || firstSector + count > m_nTotalSectors || out.size() < bytes)
        return Fail(skarvel::FormatResString(skarvel::res::IDS_FAT_SECTORS_OUTSIDE,
                                             {firstSector, firstSector + count}));
    if (!m_device.Read(firstSector * m_nBytesPerSector, out.first(bytes)))
        return Fail(
            skarvel::FormatResString(skarvel::res::IDS_FAT_SECTOR_UNREADABLE, {firstSector}));
    return true;
}

int FatVolume::LockedWrite(std::uint64_t firstSector, std::uint32_t count,
                           std::span<const std::uint8_t> bytes) {
    if (!m_device.Writable()) {
        Fail(skarvel::LoadResString(skarvel::res::IDS_FAT_NOT_LOCKED));
        return 0;
    }
    // Directories live in the fixed root and the data area: the boot sector and the FATs are
    // never written from here.
    const std::uint64_t areaStart = m_type == FsType::Fat32 ? m_nFirstDataSector : m_nRootStart;
    const std::uint64_t size = std::uint64_t{count} * m_nBytesPerSector;
    if (m_nBytesPerSector == 0 || firstSector < areaStart ||
        firstSector + count > m_nTotalSectors || bytes.size() < size) {
        Fail(skarvel::FormatResString(skarvel::res::IDS_FAT_WRITE_REFUSED,
                                      {firstSector, firstSector + count}));
        return 0;
    }
    if (!m_device.Write(firstSector * m_nBytesPerSector, bytes.first(size))) {
        Fail(skarvel::FormatResString(skarvel::res::IDS_FAT_SECTOR_UNWRITABLE, {firstSector}));
        return 0;
    }
    return 1;
}
