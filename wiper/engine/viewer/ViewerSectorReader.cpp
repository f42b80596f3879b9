/*
 * Reads 512-byte sectors from the source set by SetViewerDrive, opening it anew on every call and
 * keeping in m_lastError why the last call failed. ReadViewerSector reads the one sector
 * g_viewerSector. VolumeSectorCount gives a mounted volume's size in the same 512-byte units.
 */
#include "wiper/engine/viewer/ViewerSectorReader.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/base/SystemErrorText.h"
#include "wiper/engine/volumes/VolumeCapacity.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

SectorReadResult ViewerSectorReader::ReadViewerSector(std::span<std::uint8_t> buffer) {
    return ReadSectors(buffer, g_viewerSector, 1);
}

SectorReadResult ViewerSectorReader::ReadSectors(std::span<std::uint8_t> buffer,
                                                 std::uint64_t first, std::uint32_t count) {
    const std::uint64_t bytes = std::uint64_t{count} * kViewerSectorSize;
    // At least one sector is needed even for count 0, because the first 512 bytes are zeroed:
    // count 4 needs 2048 bytes.
    if (buffer.size() < std::max<std::uint64_t>(bytes, kViewerSectorSize)) {
        m_lastError = QStringLiteral("The buffer is smaller than the sectors asked for.");
        return SectorReadResult::ReadFailed;
    }
    // Zeroed before the open, so a failed open also leaves zeros there.
    std::fill_n(buffer.begin(), kViewerSectorSize, std::uint8_t{0});
    const platform::FileHandle volume(
        ::open(QFile::encodeName(m_source).constData(), O_RDONLY | O_CLOEXEC));
    if (volume.get() < 0) {
        m_lastError = QStringLiteral("%1: %2").arg(m_source, platform::systemErrorText(errno));
        return SectorReadResult::OpenFailed;
    }
    constexpr std::uint64_t kLastOffset = std::numeric_limits<off_t>::max();
    // Checked by division, so that the test of whether first * 512 + bytes passes off_t's largest
    // value cannot itself overflow.
    if (first > (kLastOffset - bytes) / kViewerSectorSize) {
        m_lastError = skarvel::FormatResString(skarvel::res::IDS_VIEWER_BEYOND_ANY, {first});
        return SectorReadResult::ReadFailed;
    }
    const std::uint64_t done = platform::readFullyAt(
        volume.get(), buffer.first(static_cast<std::size_t>(bytes)), first * kViewerSectorSize);
    // A short read: with errno 0 the end of the medium counts as reached, and the first sector not
    // wholly read is named; first 100 with 1536 bytes done names 103.
    if (done < bytes) {
        m_lastError = errno != 0 ? platform::systemErrorText(errno)
                                 : skarvel::FormatResString(skarvel::res::IDS_VIEWER_BEYOND_END,
                                                            {first + done / kViewerSectorSize});
        // Only the first sector is cleared again; the bytes after it keep what was read.
        std::fill_n(buffer.begin(), kViewerSectorSize, std::uint8_t{0});
        return SectorReadResult::ReadFailed;
    }
    m_lastError.clear();
    return SectorReadResult::Read;
}

std::optional<std::uint64_t> VolumeSectorCount(const QString& root) {
    struct statvfs info {};
    if (root.isEmpty() || ::statvfs(QFile::encodeName(root).constData(), &info) != 0)
        return std::nullopt;
    // The whole medium, boot sector and FATs included: what the file system counts (its data
    // area, or nothing at all on fusefat's FAT32) only when the medium cannot be asked.
    if (const std::optional<std::uint64_t> medium = VolumeMediumBytes(root))
        return *medium / kViewerSectorSize;
    // Fallback: 1000 blocks of 4096 bytes give 8000 sectors; a zero block count gives nothing.
    if (info.f_blocks != 0)
        return std::uint64_t{info.f_blocks} * info.f_frsize / kViewerSectorSize;
    return std::nullopt;
}
