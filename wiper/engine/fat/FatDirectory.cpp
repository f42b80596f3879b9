/*
 * Reads FAT directories whole from a FatVolume, writes them back, and decodes their 32-byte
 * entries into FatDirEntry records. ReadDirectory chooses the fixed root area or a cluster chain,
 * refuses a chain longer than kMaxDirectoryBytes, and checks that a subfolder opens with a "."
 * entry naming its own first cluster. ListEntries walks every slot, past the end mark too. It
 * pairs a short entry with the long-name run just before it only when the run's ordinals count
 * down to 1 and its checksum matches. Failures go through volume.Fail, so the caller reads them
 * from volume.Error().
 */
#include "wiper/engine/fat/FatDirectory.h"

#include <algorithm>

#include "platform/base/ByteOrder.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace fatdir {

namespace {

// Drops trailing spaces only, since 8.3 fields are space-padded; leading and inner spaces stay,
// and an all-space field gives an empty array.
QByteArray trimmed(std::span<const std::uint8_t> bytes) {
    std::size_t n = bytes.size();
    while (n > 0 && bytes[n - 1] == ' ')
        --n;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(n));
}

// The low 16 bits are at offset 26, and on FAT32 the high 16 bits at offset 20 are added: high
// 0x0001 and low 0x0002 give 0x10002. On FAT12/16 offset 20 is ignored, and an unreadable field
// counts as 0.
std::uint32_t firstClusterOf(std::span<const std::uint8_t> entry, bool fat32) {
    const platform::LeReader r(entry);
    const std::uint32_t low = r.u16(26).value_or(0);
    return fat32 ? (std::uint32_t{r.u16(20).value_or(0)} << 16) | low : low;
}

// The 13 UTF-16 characters of a long-name entry at bytes 1-10, 14-25 and 28-31.
void appendLongNameChars(std::span<const std::uint8_t> entry, QString& out) {
    // Stops at the first 0x0000 terminator or 0xFFFF filler, so the partly filled last entry of a
    // name adds no padding characters.
    constexpr std::size_t offsets[] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
    const platform::LeReader r(entry);
    for (const std::size_t at : offsets) {
        const std::uint16_t c = r.u16(at).value_or(0);
        if (c == 0 || c == 0xFFFF)
            return;
        out += QChar(c);
    }
}

}  // namespace

bool IsLongNameEntry(std::span<const std::uint8_t> entry) {
    // The low six attribute bits equal to 0x0F mark a long-name entry, whatever the top two bits
    // hold; a span shorter than an entry is never one.
    return entry.size() >= kEntrySize && (entry[11] & 0x3F) == 0x0F;
}

QByteArray ShortName(std::span<const std::uint8_t> entry, bool skipFirst) {
    if (entry.size() < kEntrySize)
        return {};
    // With skipFirst the 7 bytes after the deletion mark are read, so a deleted entry stored as
    // 0xE5 "MG_0001JPG" gives "MG_0001.JPG", the form the deleted-name sets are keyed by.
    QByteArray name = trimmed(entry.subspan(skipFirst ? 1 : 0, skipFirst ? 7 : 8));
    // 0x05 stands for a first character 0xE5 (a lead byte of some code pages).
    if (!skipFirst && !name.isEmpty() && static_cast<std::uint8_t>(name[0]) == 0x05)
        name[0] = static_cast<char>(0xE5);
    // An all-space extension adds no dot: "README" with a blank extension stays "README".
    const QByteArray extension = trimmed(entry.subspan(8, 3));
    if (!extension.isEmpty())
        name += '.' + extension;
    return name;
}

// Each step rotates the running sum right by one bit and adds the next name byte, over the 11 name
// bytes; a shorter span sums only what it holds.
std::uint8_t ShortNameChecksum(std::span<const std::uint8_t> entry) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11 && i < entry.size(); ++i)
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    return sum;
}

// A trailing partial entry is not counted, and an empty span gives 0.
std::size_t EndIndex(std::span<const std::uint8_t> directory) {
    const std::size_t count = directory.size() / kEntrySize;
    for (std::size_t i = 0; i < count; ++i)
        if (directory[i * kEntrySize] == 0)
            return i;
    return count;
}

// Every type but FAT32 keeps its root in a fixed sector area, so fixedRoot is set for them and
// location is then a sector, not a cluster.
FatDirRef Root(const FatVolume& volume) {
    const bool fat32 = volume.Type() == FsType::Fat32;
    return {volume.RootStart(), QByteArray("\\"), !fat32};
}

bool ReadDirectory(FatVolume& volume, const FatDirRef& dir, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (dir.fixedRoot) {
        // The fixed root has no chain: its size is RootDirSectors times the sector size, and no
        // "." check follows.
        bytes.assign(std::size_t{volume.RootDirSectors()} * volume.BytesPerSector(), 0);
        return volume.Read(dir.location, volume.RootDirSectors(), bytes);
    }
    std::uint64_t size = 0;
    // A chain whose size cannot be taken returns false here, with the volume's error already set.
    if (!volume.GetChainSize(dir.location, size))
        return false;
    // Directories end within 65536 entries; a longer chain is not a directory.
    if (size > kMaxDirectoryBytes)
        return volume.Fail(skarvel::FormatResString(skarvel::res::IDS_FAT_FOLDER_TOO_LONG,
                                                    {QString::fromLatin1(dir.path)}));
    bytes.assign(size, 0);
    if (!volume.ReadClusters(dir.location, bytes))
        return false;
    if (dir.IsRoot())
        return true;  // the FAT32 root has no "." entry
    // A folder begins with its "." entry naming its own first cluster: anything else is not the
    // folder that was found, and is never written.
    const std::span<const std::uint8_t> dot(bytes.data(), kEntrySize);
    // The "." entry must be a directory (0x10 set, volume-label bit clear) whose first cluster
    // equals dir.location.
    const bool fat32 = volume.Type() == FsType::Fat32;
    if (ShortName(dot) != "." || (dot[11] & 0x18) != 0x10 ||
        firstClusterOf(dot, fat32) != dir.location)
        return volume.Fail(skarvel::FormatResString(skarvel::res::IDS_FAT_FOLDER_NO_DOT,
                                                    {QString::fromLatin1(dir.path)}));
    return true;
}

// The fixed root is written back over its sectors through LockedWrite, a chain through
// WriteClusters; the result is the 1 or 0 that callers compare with 1.
int WriteDirectory(FatVolume& volume, const FatDirRef& dir, std::span<const std::uint8_t> bytes) {
    if (dir.fixedRoot)
        return volume.LockedWrite(dir.location, volume.RootDirSectors(), bytes);
    return volume.WriteClusters(dir.location, bytes);
}

std::vector<FatDirEntry> ListEntries(std::span<const std::uint8_t> directory, bool fat32,
                                     bool subfolder) {
    std::vector<FatDirEntry> entries;
    const std::size_t count = directory.size() / kEntrySize;
    const std::size_t end = EndIndex(directory);
    // The long-name run being read: its characters by ordinal, its checksum, the next ordinal.
    std::vector<QString> parts;
    std::uint8_t checksum = 0;
    int expected = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto entry = directory.subspan(i * kEntrySize, kEntrySize);
        // A free or deleted slot breaks any open long-name run, so a run never spans a gap.
        if (entry[0] == 0xE5 || entry[0] == 0) {  // free
            parts.clear();
            expected = 0;
            continue;
        }
        if (IsLongNameEntry(entry)) {
            const int ordinal = entry[0] & 0x3F;
            // The 0x40 flag starts a run and drops any run left open: ordinal 3 makes three empty
            // parts and expects entries 3, 2, 1.
            if ((entry[0] & 0x40) != 0) {
                parts.assign(static_cast<std::size_t>(ordinal), QString());
                checksum = entry[13];
                expected = ordinal;
            } else if (expected == 0 || ordinal != expected || entry[13] != checksum) {
                parts.clear();
                expected = 0;
                continue;
            }
            // A starting entry with ordinal 0 would index parts[-1]; it ends the run unused.
            if (ordinal == 0) {
                parts.clear();
                expected = 0;
                continue;
            }
            // Characters go to slot ordinal-1, so entries stored 2 then 1 fill parts[1] then
            // parts[0] and join in reading order.
            appendLongNameChars(entry, parts[static_cast<std::size_t>(ordinal - 1)]);
            expected = ordinal - 1;
            continue;
        }
        if ((entry[11] & 0x08) != 0) {  // a volume label
            parts.clear();
            expected = 0;
            continue;
        }
        FatDirEntry item;
        item.shortName = ShortName(entry);
        item.attributes = entry[11];
        item.firstCluster = firstClusterOf(entry, fat32);
        item.size = platform::LeReader(entry).u32(28).value_or(0);
        item.slot = i;
        // The end-mark slot itself is free and never reaches here, so every listed entry past it
        // is flagged.
        item.afterEnd = i > end;
        item.dot = subfolder && i < 2 && item.IsDirectory() &&
                   item.shortName == (i == 0 ? QByteArray(".") : QByteArray(".."));
        // The long name is kept only when the run counted down to 1 (expected 0) and its checksum
        // matches this entry; otherwise longName stays empty.
        if (!parts.empty() && expected == 0 && checksum == ShortNameChecksum(entry))
            for (const QString& part : parts)
                item.longName += part;
        parts.clear();
        expected = 0;
        entries.push_back(std::move(item));
    }
    return entries;
}

}  // namespace fatdir
