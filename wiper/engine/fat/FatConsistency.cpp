#include "wiper/engine/fat/FatConsistency.h"

#include <QFile>

#include <algorithm>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/ByteOrder.h"
#include "platform/base/FileIo.h"
#include "wiper/engine/fat/FatDirectory.h"
#include "wiper/engine/fat/FatVolume.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

constexpr std::uint32_t kNoValue = 0xFFFFFFFF;
constexpr std::uint32_t kFsInfoLead = 0x41615252;
constexpr std::uint32_t kFsInfoStruct = 0x61417272;
// FAT sectors compared at a time.
constexpr std::uint32_t kCompareSectors = 64;

// The first byte of a cluster's entry in the FAT.
std::size_t entryByte(FsType type, std::uint32_t cluster) {
    return type == FsType::Fat32   ? std::size_t{cluster} * 4
           : type == FsType::Fat16 ? std::size_t{cluster} * 2
                                   : std::size_t{cluster} * 3 / 2;
}

// A folder's short path as the user reads it: "/DCIM", "/" for the root.
QString folderName(const QByteArray& path) {
    QString name = QString::fromLatin1(path);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    return name;
}

QString describe(const QByteArray& folder, const FatDirEntry& entry) {
    QString path = QString::fromLatin1(folder);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path +
           (entry.longName.isEmpty() ? QString::fromLatin1(entry.shortName) : entry.longName);
}

class Checker {
public:
    explicit Checker(FatDevice& device) : m_volume(device) {}

    std::optional<QString> Run() {
        if (!m_volume.ReadBootSector() || !m_volume.DecideFatType())
            return m_volume.Error();
        std::vector<std::uint8_t> boot(512, 0);
        if (!m_volume.Read(0, 1, boot))
            return m_volume.Error();
        const platform::LeReader bootReader(boot);
        if (m_volume.FatCount() > 2)
            return skarvel::FormatResString(skarvel::res::IDS_FAT_COUNT, {m_volume.FatCount()});
        if (m_volume.LoadFat() != FatVolume::kLoaded)
            return m_volume.Error();
        if (auto why = CheckFirstEntries(bootReader.u8(21).value_or(0)))
            return why;
        if (auto why = CompareCopies())
            return why;
        m_used.assign((std::size_t{m_volume.ClusterCount()} + 2 + 7) / 8, 0);
        if (auto why = CheckTree())
            return why;
        if (m_volume.Type() == FsType::Fat32)
            return CheckFsInfo(bootReader.u16(48).value_or(0));
        return std::nullopt;
    }

private:
    std::optional<QString> CheckFirstEntries(std::uint8_t media) {
        const std::uint32_t first = m_volume.GetEntry(0);
        if ((first & 0xFF) != media || media < 0xF0)
            return skarvel::FormatResString(skarvel::res::IDS_FAT_MEDIA_BYTE,
                                            {first & 0xFF, unsigned{media}});
        return std::nullopt;
    }

    // The second FAT against the first, from the entry of cluster 2 on (the first two entries
    // carry flags a system may set in one copy only).
    std::optional<QString> CompareCopies() {
        if (m_volume.FatCount() < 2)
            return std::nullopt;
        const std::span<const std::uint8_t> first = m_volume.FatBytes();
        const std::uint32_t bytesPerSector = m_volume.BytesPerSector();
        const std::size_t from = entryByte(m_volume.Type(), 2);
        const auto sectors = static_cast<std::uint32_t>(first.size() / bytesPerSector);
        const std::uint64_t secondStart =
            std::uint64_t{m_volume.ReservedSectors()} + m_volume.FatSectors();
        std::vector<std::uint8_t> chunk(std::size_t{kCompareSectors} * bytesPerSector);
        for (std::uint32_t at = 0; at < sectors; at += kCompareSectors) {
            const std::uint32_t count = std::min(kCompareSectors, sectors - at);
            const std::size_t bytes = std::size_t{count} * bytesPerSector;
            if (!m_volume.Read(secondStart + at, count, chunk))
                return m_volume.Error();
            const std::size_t base = std::size_t{at} * bytesPerSector;
            for (std::size_t i = std::max(base, from); i < base + bytes; ++i) {
                if (chunk[i - base] != first[i])
                    return skarvel::FormatResString(skarvel::res::IDS_FAT_COPIES_DIFFER,
                                                    {std::uint64_t{i}});
            }
        }
        return std::nullopt;
    }

    // Marks the clusters of the chain as used; the reason when the chain is broken or shares a
    // cluster already used. The number of clusters in count. The owner is named by the text
    // whatId fills with path (the root folder: no path), made only for a reason.
    std::optional<QString> Claim(std::uint32_t first, int whatId, const QString& path,
                                 std::uint64_t& count) {
        const auto what = [&] {
            return path.isNull() ? skarvel::LoadResString(whatId)
                                 : skarvel::FormatResString(whatId, {path});
        };
        if (first < 2 || first > m_volume.ClusterCount() + 1)
            return skarvel::FormatResString(skarvel::res::IDS_FAT_STARTS_OUTSIDE, {what(), first});
        const auto chain = m_volume.Chain(first);
        if (!chain)
            return QStringLiteral("%1: %2").arg(what(), m_volume.Error());
        for (const std::uint32_t cluster : *chain) {
            std::uint8_t& byte = m_used[cluster / 8];
            const auto bit = static_cast<std::uint8_t>(1U << (cluster % 8));
            if ((byte & bit) != 0)
                return skarvel::FormatResString(skarvel::res::IDS_FAT_CLUSTER_SHARED,
                                                {cluster, what()});
            byte |= bit;
        }
        count = chain->size();
        return std::nullopt;
    }

    // Every live entry of every folder, read as fsck.fat reads them: past the end mark too. An
    // entry there is listed by some systems and not by others, and a driver that writes a new
    // entry over the end mark shows it: such a volume is not written to.
    std::optional<QString> CheckTree() {
        const bool fat32 = m_volume.Type() == FsType::Fat32;
        // A folder to read, and the first cluster its ".." entry names (0: the root).
        struct Pending {
            FatDirRef dir;
            std::uint32_t parent = 0;
        };
        std::vector<Pending> pending{{fatdir::Root(m_volume), 0}};
        std::uint64_t count = 0;
        if (fat32) {
            if (auto why = Claim(m_volume.RootStart(), skarvel::res::IDS_FAT_THE_ROOT_FOLDER,
                                 QString(), count))
                return why;
        }
        std::vector<std::uint8_t> bytes;
        while (!pending.empty()) {
            const Pending next = pending.back();
            const FatDirRef& dir = next.dir;
            pending.pop_back();
            if (!fatdir::ReadDirectory(m_volume, dir, bytes))
                return m_volume.Error();
            const std::vector<FatDirEntry> entries =
                fatdir::ListEntries(bytes, fat32, !dir.IsRoot());
            // A subfolder begins with "." (ReadDirectory sees to that) and "..", which names the
            // folder that holds it.
            if (!dir.IsRoot() && std::none_of(entries.begin(), entries.end(), [&](const auto& e) {
                    return e.dot && e.slot == 1 && e.firstCluster == next.parent;
                }))
                return skarvel::FormatResString(skarvel::res::IDS_FAT_NO_PARENT_ENTRY,
                                                {folderName(dir.path)});
            for (const FatDirEntry& entry : entries) {
                if (entry.dot)
                    continue;
                const QString what = describe(dir.path, entry);
                if (entry.HasDotName())
                    return skarvel::FormatResString(
                        skarvel::res::IDS_FAT_FOREIGN_DOT_ENTRY,
                        {folderName(dir.path), QString::fromLatin1(entry.shortName)});
                if (entry.afterEnd)
                    return skarvel::FormatResString(skarvel::res::IDS_FAT_ENTRY_AFTER_END, {what});
                if (entry.IsDirectory()) {
                    if (auto why = Claim(entry.firstCluster, skarvel::res::IDS_FAT_THE_FOLDER, what,
                                         count))
                        return why;
                    pending.push_back(
                        {{entry.firstCluster, dir.path + entry.shortName + QByteArray("\\"), false},
                         dir.IsRoot() ? 0 : dir.location});
                    continue;
                }
                if (!entry.IsFile())
                    continue;
                if (entry.firstCluster == 0) {
                    if (entry.size != 0)
                        return skarvel::FormatResString(skarvel::res::IDS_FAT_FILE_NO_CLUSTER,
                                                        {what, entry.size});
                    continue;
                }
                if (auto why =
                        Claim(entry.firstCluster, skarvel::res::IDS_FAT_THE_FILE, what, count))
                    return why;
                if (std::uint64_t{entry.size} > count * m_volume.BytesPerCluster())
                    return skarvel::FormatResString(skarvel::res::IDS_FAT_FILE_FEW_CLUSTERS,
                                                    {what, entry.size, count});
            }
        }
        return std::nullopt;
    }

    std::optional<QString> CheckFsInfo(std::uint32_t sector) {
        if (sector == 0 || sector == 0xFFFF || sector >= m_volume.ReservedSectors())
            return std::nullopt;
        std::vector<std::uint8_t> info(m_volume.BytesPerSector(), 0);
        if (!m_volume.Read(sector, 1, info))
            return m_volume.Error();
        const platform::LeReader r(info);
        if (r.u32(0) != kFsInfoLead || r.u32(484) != kFsInfoStruct)
            return std::nullopt;  // no FSInfo: drivers count the free clusters themselves
        const std::uint32_t clusters = m_volume.ClusterCount();
        const std::uint32_t free = r.u32(488).value_or(kNoValue);
        if (free != kNoValue && free > clusters)
            return skarvel::FormatResString(skarvel::res::IDS_FAT_FSINFO_FREE, {free, clusters});
        const std::uint32_t next = r.u32(492).value_or(kNoValue);
        if (next != kNoValue && next > clusters + 1)
            return skarvel::FormatResString(skarvel::res::IDS_FAT_FSINFO_NEXT, {next});
        return std::nullopt;
    }

    FatVolume m_volume;
    std::vector<std::uint8_t> m_used;  // one bit per cluster
};

}  // namespace

std::optional<QString> FatInconsistency(FatDevice& device) {
    return Checker(device).Run();
}

std::optional<QString> FatVolumeInconsistency(const QString& path, FatVolumeAccess& access) {
    QString mountPoint;
    QString source;
    if (!access.Find(path, mountPoint, source))
        return skarvel::LoadResString(skarvel::res::IDS_FAT_NOT_READABLE_DRIVE);
    // The mount point is opened for the sync, never the file (a driver may note the access).
    return FatSourceInconsistency(mountPoint, source, access);
}

std::optional<QString> FatSourceInconsistency(const QString& mountPoint, const QString& source,
                                              FatVolumeAccess& access) {
    // The medium is read while the volume stays mounted: what its driver still keeps in memory
    // goes onto it first, so that the check sees the volume as the driver does. Where that
    // fails, the medium may lag behind the driver: the check then finds it inconsistent and
    // nothing is written, which is safe.
    const platform::FileHandle mounted(::open(QFile::encodeName(mountPoint).constData(),
                                              O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (mounted.get() >= 0)
        (void)::syncfs(mounted.get());
    QString error;
    const std::unique_ptr<FatDevice> device = access.OpenForReading(source, error);
    if (!device)
        return error;
    return FatInconsistency(*device);
}

QString FatRefusalText(const QString& where, const QString& why, const QString& notDone) {
    return skarvel::FormatResString(skarvel::res::IDS_FAT_UNSAFE, {where, why, notDone});
}
