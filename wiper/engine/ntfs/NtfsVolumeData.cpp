/*
 * Parses an NTFS boot sector into NtfsVolumeData, checking each size against bounds before it
 * enters any product. The later multiplications and shifts therefore stay within 64 bits and the
 * 32-bit result fields.
 */
#include "wiper/engine/ntfs/NtfsVolumeData.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/base/ByteOrder.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

// NTFS clusters go up to 2 MiB; records are written with a fix-up word every 512 bytes.
constexpr std::uint64_t kMaxClusterBytes = 2u * 1024 * 1024;
// Record sizes must lie between these bounds and be powers of two.
constexpr std::uint64_t kMinRecordBytes = 512;
constexpr std::uint64_t kMaxRecordBytes = 64 * 1024;

}  // namespace

std::optional<NtfsVolumeData> NtfsVolumeDataOf(std::span<const std::uint8_t> boot, QString& error) {
    const platform::LeReader r(boot);
    const auto oem = r.bytes(3, 8);
    static constexpr std::uint8_t kOem[] = {'N', 'T', 'F', 'S', ' ', ' ', ' ', ' '};
    if (oem.size() != 8 || !std::equal(oem.begin(), oem.end(), kOem)) {
        error = skarvel::LoadResString(skarvel::res::IDS_NTFS_NOT_NTFS);
        return std::nullopt;
    }
    const auto sectorBytes = r.u16(0x0B);
    const auto clusterByte = r.u8(0x0D);
    const auto totalSectors = r.u64(0x28);
    const auto mftLcn = r.u64(0x30);
    const auto mirrorLcn = r.u64(0x38);
    const auto recordByte = r.u8(0x40);
    // Any field that lies past a short buffer fails here.
    if (!sectorBytes || !clusterByte || !totalSectors || !mftLcn || !mirrorLcn || !recordByte) {
        error = skarvel::LoadResString(skarvel::res::IDS_NTFS_BOOT_CUT);
        return std::nullopt;
    }
    if (*sectorBytes < 256 || *sectorBytes > 4096 || !std::has_single_bit(*sectorBytes)) {
        error =
            skarvel::FormatResString(skarvel::res::IDS_NTFS_SECTOR_BYTES, {unsigned{*sectorBytes}});
        return std::nullopt;
    }
    // A byte of 0xF4 means 2^(256-244) = 4096 sectors, and with 512-byte sectors that is 2 MiB,
    // the cap. The min keeps the shift below 64.
    std::uint64_t sectorsPerCluster = *clusterByte;
    if (*clusterByte > 0x80)
        sectorsPerCluster = std::uint64_t{1} << std::min(256 - *clusterByte, 32);
    const std::uint64_t clusterBytes = sectorsPerCluster * *sectorBytes;
    if (sectorsPerCluster == 0 || !std::has_single_bit(sectorsPerCluster) ||
        clusterBytes > kMaxClusterBytes) {
        error =
            skarvel::FormatResString(skarvel::res::IDS_NTFS_CLUSTER_SIZE, {unsigned{*clusterByte}});
        return std::nullopt;
    }
    // The byte is read as signed. For example, 0xF6 is -10, giving 1024 bytes, while 1 with
    // 4096-byte clusters gives 4096 bytes.
    const auto perRecord = static_cast<std::int8_t>(*recordByte);
    std::uint64_t recordBytes = 0;
    if (perRecord > 0)
        recordBytes = static_cast<std::uint64_t>(perRecord) * clusterBytes;
    else if (perRecord < 0 && -perRecord < 32)
        recordBytes = std::uint64_t{1} << -perRecord;
    if (recordBytes < kMinRecordBytes || recordBytes > kMaxRecordBytes ||
        !std::has_single_bit(recordBytes)) {
        error =
            skarvel::FormatResString(skarvel::res::IDS_NTFS_RECORD_SIZE, {unsigned{*recordByte}});
        return std::nullopt;
    }
    // Keeps the volume's size in bytes within 64 bits.
    if (*totalSectors > UINT64_MAX / *sectorBytes) {
        error = skarvel::LoadResString(skarvel::res::IDS_NTFS_SECTOR_COUNT);
        return std::nullopt;
    }
    NtfsVolumeData data;
    data.bytesPerSector = *sectorBytes;
    data.bytesPerCluster = static_cast<std::uint32_t>(clusterBytes);
    data.bytesPerRecord = static_cast<std::uint32_t>(recordBytes);
    // Sectors past the last whole cluster are dropped.
    data.totalClusters = *totalSectors / sectorsPerCluster;
    data.mftStartLcn = *mftLcn;
    data.mft2StartLcn = *mirrorLcn;
    // A start at cluster 0 or past the end is refused.
    if (data.mftStartLcn == 0 || data.mftStartLcn >= data.totalClusters) {
        error = skarvel::FormatResString(skarvel::res::IDS_NTFS_MFT_PLACE,
                                         {data.mftStartLcn, data.totalClusters});
        return std::nullopt;
    }
    return data;
}
