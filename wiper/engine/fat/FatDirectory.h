#pragma once
// FAT directories as the scrubber meets them: where one lies (the fixed FAT12/16 root area or a
// cluster chain), reading and writing it whole, and its entries: 32 bytes each, the short (8.3)
// name, the long name assembled from the long-name entries before it, attributes and first
// cluster. An entry whose first byte is 0 or 0xE5 is free. Systems differ about what stands after
// the first entry whose first byte is 0 (the end mark): some drivers stop listing there, others
// (fsck.fat among them) read on and list the live entries behind it. Entries are listed as the
// second do, each with where it stands, so that a caller sees what only some systems list.
//
// Threads: as FatVolume.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

#include "wiper/engine/fat/FatVolume.h"

// A directory of the volume and its short path ("\" the root, "\DCIM\100ABCDE\" a folder).
struct FatDirRef {
    std::uint32_t location = 0;  // the first cluster, or the first sector of the fixed root
    QByteArray path;
    bool fixedRoot = false;
    bool IsRoot() const { return path == "\\"; }
};

// One live entry of a directory.
struct FatDirEntry {
    QByteArray shortName;  // "IMG_0001.JPG", as stored (upper case ASCII as written)
    QString longName;      // empty when no valid long-name run precedes it
    std::uint8_t attributes = 0;
    std::uint32_t firstCluster = 0;
    std::uint32_t size = 0;  // bytes of a file (0 for a folder)
    std::size_t slot = 0;    // the index of its short entry in the directory
    // It stands after the end mark, where systems that stop there do not list it.
    bool afterEnd = false;
    // The folder's own "." (first) or ".." (second) entry; an entry of that name anywhere else
    // is none of these.
    bool dot = false;
    bool HasDotName() const { return shortName == "." || shortName == ".."; }
    bool IsDirectory() const { return (attributes & 0x18) == 0x10; }
    bool IsFile() const { return (attributes & 0x18) == 0; }
};

namespace fatdir {

constexpr std::size_t kEntrySize = 32;
// A FAT directory holds at most 65536 entries.
constexpr std::uint64_t kMaxDirectoryBytes = 65536 * kEntrySize;

// True for a long-name entry.
bool IsLongNameEntry(std::span<const std::uint8_t> entry);
// The 8.3 name of a short entry ("NAME.EXT", "NAME" without an extension); from bytes 1 on when
// skipFirst (the first byte of a deleted entry is the deletion mark).
QByteArray ShortName(std::span<const std::uint8_t> entry, bool skipFirst = false);
// The standard checksum of a short entry's 11 name bytes, which its long-name entries carry.
std::uint8_t ShortNameChecksum(std::span<const std::uint8_t> entry);
// The index of the entry that ends the directory (the first whose first byte is 0), or the
// number of entries.
std::size_t EndIndex(std::span<const std::uint8_t> directory);

// The volume's root directory.
FatDirRef Root(const FatVolume& volume);
// Reads a directory whole into bytes; false with volume.Error() when it cannot be read, its
// chain is broken or too long, or a folder does not begin with its own "." entry.
bool ReadDirectory(FatVolume& volume, const FatDirRef& dir, std::vector<std::uint8_t>& bytes);
// Writes it back: 1 written, else 0 (volume.Error()).
int WriteDirectory(FatVolume& volume, const FatDirRef& dir, std::span<const std::uint8_t> bytes);
// The live entries of a directory, wherever they stand, "." and ".." included, long names
// assembled; a subfolder's first two entries are its own "." and ".." when so named.
std::vector<FatDirEntry> ListEntries(std::span<const std::uint8_t> directory, bool fat32,
                                     bool subfolder);

}  // namespace fatdir
