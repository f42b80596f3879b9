// libFuzzer target for the FAT short-name and deleted-entry readers and the entry scrub of one
// directory: the input is one directory (32-byte entries; the first byte picks FAT32 rules, a
// subfolder and wipe-all mode). Every live entry is listed with its long name and where it
// stands, every entry's short name is read as a live and as a deleted entry, and nothing is read
// beyond the directory. The scrub never shows an entry that was not listed before the end mark
// (what it lists there afterwards is a part of what it listed there before, in order) and leaves
// every live entry behind the end mark in its slot.

#include "wiper/engine/fat/FatDirectory.h"
#include "wiper/engine/fat/FatEntryScrub.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

bool sameEntry(const FatDirEntry& a, const FatDirEntry& b) {
    return a.shortName == b.shortName && a.attributes == b.attributes &&
           a.firstCluster == b.firstCluster && a.size == b.size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool fat32 = (data[0] & 1) != 0;
    const bool subfolder = (data[0] & 2) != 0;
    const bool wipeAll = (data[0] & 4) != 0;
    // A copy of exactly the directory, so that any read beyond it is caught.
    std::vector<std::uint8_t> directory(data + 1, data + size);
    const std::span<const std::uint8_t> bytes(directory);
    const std::size_t count = bytes.size() / fatdir::kEntrySize;
    const std::size_t end = fatdir::EndIndex(bytes);
    if (end > count)
        __builtin_trap();
    const std::vector<FatDirEntry> entries = fatdir::ListEntries(bytes, fat32, subfolder);
    if (entries.size() > count)
        __builtin_trap();
    for (const FatDirEntry& e : entries) {
        if (e.shortName.size() > 12 || e.slot >= count || e.afterEnd != (e.slot > end) ||
            (e.dot && (!subfolder || e.slot > 1)))
            __builtin_trap();
    }
    for (std::size_t i = 0; i + fatdir::kEntrySize <= bytes.size(); i += fatdir::kEntrySize) {
        const auto entry = bytes.subspan(i, fatdir::kEntrySize);
        fatdir::IsLongNameEntry(entry);
        fatdir::ShortNameChecksum(entry);
        if (fatdir::ShortName(entry).size() > 12 || fatdir::ShortName(entry, true).size() > 12)
            __builtin_trap();
    }

    // The scrub of the directory; the names of deleted files taken from the input itself.
    QSet<QByteArray> deletedNames;
    for (std::size_t i = 0; i < count; ++i)
        if (i % 3 == 0)
            deletedNames.insert(
                fatdir::ShortName(bytes.subspan(i * fatdir::kEntrySize, fatdir::kEntrySize), true)
                    .toUpper());
    const std::vector<std::uint8_t> before = directory;
    fatscrub::ScrubEntries(directory, deletedNames, wipeAll);
    const std::vector<FatDirEntry> after = fatdir::ListEntries(bytes, fat32, subfolder);
    // Before the end mark: a part of what was listed there, in order.
    auto from = entries.begin();
    for (const FatDirEntry& e : after) {
        if (e.afterEnd)
            continue;
        from = std::find_if(from, entries.end(),
                            [&](const FatDirEntry& b) { return !b.afterEnd && sameEntry(b, e); });
        if (from == entries.end())
            __builtin_trap();
        ++from;
    }
    // Behind it: every live entry in its slot, still behind an end mark.
    for (const FatDirEntry& e : entries) {
        if (!e.afterEnd)
            continue;
        const std::size_t at = e.slot * fatdir::kEntrySize;
        if (!std::equal(before.begin() + static_cast<std::ptrdiff_t>(at),
                        before.begin() + static_cast<std::ptrdiff_t>(at + fatdir::kEntrySize),
                        directory.begin() + static_cast<std::ptrdiff_t>(at)) ||
            fatdir::EndIndex(bytes) >= e.slot)
            __builtin_trap();
    }
    return 0;
}
