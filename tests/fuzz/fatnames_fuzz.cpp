// libFuzzer target for the FAT short-name and deleted-entry readers: the input is one directory
// (32-byte entries; the first byte picks FAT32 rules). Every live entry is listed with its long
// name, every entry's short name is read as a live and as a deleted entry, and nothing is read
// beyond the directory.

#include "wiper/engine/fat/FatDirectory.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool fat32 = (data[0] & 1) != 0;
    // A copy of exactly the directory, so that any read beyond it is caught.
    const std::vector<std::uint8_t> directory(data + 1, data + size);
    const std::span<const std::uint8_t> bytes(directory);
    const std::size_t end = fatdir::EndIndex(bytes);
    if (end > bytes.size() / fatdir::kEntrySize)
        __builtin_trap();
    const std::vector<FatDirEntry> entries = fatdir::ListEntries(bytes, fat32);
    if (entries.size() > end)
        __builtin_trap();
    for (const FatDirEntry& e : entries)
        if (e.shortName.size() > 12)
            __builtin_trap();
    for (std::size_t i = 0; i + fatdir::kEntrySize <= bytes.size(); i += fatdir::kEntrySize) {
        const auto entry = bytes.subspan(i, fatdir::kEntrySize);
        fatdir::IsLongNameEntry(entry);
        fatdir::ShortNameChecksum(entry);
        if (fatdir::ShortName(entry).size() > 12 || fatdir::ShortName(entry, true).size() > 12)
            __builtin_trap();
    }
    return 0;
}
