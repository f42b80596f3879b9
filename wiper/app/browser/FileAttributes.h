#pragma once
// The attributes of a file or folder as the wiping program shows them: the attribute bits of the
// system the program was first written for, read from what Linux knows. On a FAT volume mounted
// by the kernel they are the volume's own attribute byte, on NTFS mounted by ntfs-3g the
// volume's own attribute word; elsewhere they are derived: read-only from the owner's missing
// write right, hidden from a leading dot, compressed and encrypted from the inode's flags,
// sparse from fewer allocated blocks than the size needs, reparse point for a symbolic link,
// and normal when nothing else is set. Links are never followed. Any thread may call these.

#include <QString>
#include <cstdint>
#include <optional>

namespace fileattr {
inline constexpr std::uint32_t ReadOnly = 0x0001;
inline constexpr std::uint32_t Hidden = 0x0002;
inline constexpr std::uint32_t System = 0x0004;
inline constexpr std::uint32_t Directory = 0x0010;
inline constexpr std::uint32_t Archive = 0x0020;
inline constexpr std::uint32_t Normal = 0x0080;
inline constexpr std::uint32_t Temporary = 0x0100;
inline constexpr std::uint32_t Sparse = 0x0200;
inline constexpr std::uint32_t Reparse = 0x0400;
inline constexpr std::uint32_t Compressed = 0x0800;
inline constexpr std::uint32_t Encrypted = 0x4000;
}  // namespace fileattr

// The attribute bits of the path; nothing when its status cannot be read.
std::optional<std::uint32_t> ReadFileAttributes(const QString& path);

// The texts of the set bits from the string table, joined in the panel's fixed order: read-only,
// hidden, archive, compressed, encrypted, normal, system, temporary, sparse, reparse point.
QString AttributeText(std::uint32_t attributes);
