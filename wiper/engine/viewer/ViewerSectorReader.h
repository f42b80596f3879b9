#pragma once
// Raw 512-byte sectors of one volume for a sector viewer, read-only. Each viewer has a reader of
// its own, so two viewers on two volumes each read their own. Sector numbers count 512-byte
// units from the start of the volume, whatever the medium's own sector size.
//
// Threads: the thread of the viewer that owns it.

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr std::size_t kViewerSectorSize = 512;

enum class SectorReadResult {
    Read,
    OpenFailed,  // the volume cannot be opened: the viewer says "Failed !"
    ReadFailed,  // nothing (or not all) could be read there: the buffer holds zeros
};

class ViewerSectorReader {
public:
    // The volume to read: its device node or image file.
    void SetViewerDrive(const QString& source) { m_source = source; }
    const QString& GetViewerDrive() const { return m_source; }

    // Reads g_viewerSector into the first 512 bytes of buffer (at least 512 bytes).
    SectorReadResult ReadViewerSector(std::span<std::uint8_t> buffer);
    // Reads count sectors from first into buffer (at least count x 512 bytes; the first 512 bytes
    // are zeroed before the read). Why it failed, for the log or the message, in lastError().
    SectorReadResult ReadSectors(std::span<std::uint8_t> buffer, std::uint64_t first,
                                 std::uint32_t count);
    QString lastError() const { return m_lastError; }

    // The sector the viewer shows.
    std::uint64_t g_viewerSector = 0;

private:
    QString m_source;
    QString m_lastError;
};

// The size in 512-byte sectors of the medium (device node or image file) of the volume mounted
// at root, which the viewer reads; the file system's own count when the medium cannot be asked;
// nothing when neither can.
std::optional<std::uint64_t> VolumeSectorCount(const QString& root);
