#include "wiper/engine/fat/FatEntryScrub.h"

#include <QHash>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "wiper/engine/fat/FatDirectory.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace fatscrub {

namespace {

using fatdir::kEntrySize;

// The engine's media probe ("Quzzzzzz.elm") without its first character.
const QByteArray kProbeTail = QByteArrayLiteral("UZZZZZZ.ELM");

std::span<std::uint8_t> entryAt(std::span<std::uint8_t> directory, std::size_t i) {
    return directory.subspan(i * kEntrySize, kEntrySize);
}

bool zeroEntries(std::span<std::uint8_t> directory, std::size_t from, std::size_t to) {
    bool changed = false;
    for (std::size_t i = from; i <= to; ++i)
        for (std::uint8_t& b : entryAt(directory, i)) {
            changed = changed || b != 0;
            b = 0;
        }
    return changed;
}

bool isZero(std::span<const std::uint8_t> entry) {
    return std::all_of(entry.begin(), entry.end(), [](std::uint8_t b) { return b == 0; });
}

}  // namespace

int ScrubEntries(std::span<std::uint8_t> directory, const QSet<QByteArray>& deletedNames,
                 bool wipeAll) {
    const std::size_t count = directory.size() / kEntrySize;
    const std::size_t end = fatdir::EndIndex(directory);
    bool modified = false;
    constexpr std::size_t none = SIZE_MAX;
    std::size_t runStart = none;  // an open live long-name run
    std::uint8_t runChecksum = 0;
    int runOrdinal = 0;
    std::size_t deletedRun = none;  // deleted long-name entries waiting for their short entry
    for (std::size_t i = 0; i < count; ++i) {
        auto entry = entryAt(directory, i);
        const bool longName = fatdir::IsLongNameEntry(entry);
        // A deleted entry (0xE5) and a free one (0, the end mark among them) are free wherever
        // they stand; a live entry is live wherever it stands, past the end mark too.
        if (entry[0] == 0xE5 || entry[0] == 0) {
            if (isZero(entry)) {
                deletedRun = none;
            } else if (wipeAll) {
                modified = zeroEntries(directory, i, i) || modified;
            } else if (longName) {
                if (deletedRun == none)
                    deletedRun = i;
            } else {
                const QByteArray name = fatdir::ShortName(entry, true).toUpper();
                if (name == kProbeTail || deletedNames.contains(name)) {
                    zeroEntries(directory, deletedRun == none ? i : deletedRun, i);
                    modified = true;
                }
                deletedRun = none;
            }
            continue;
        }
        deletedRun = none;
        if (longName) {
            const int ordinal = entry[0] & 0x3F;
            if (runStart != none) {
                if ((entry[0] & 0x40) == 0 && entry[13] == runChecksum &&
                    ordinal == runOrdinal - 1) {
                    runOrdinal = ordinal;
                    continue;
                }
                zeroEntries(directory, runStart, i - 1);
                modified = true;
                runStart = none;
            }
            if ((entry[0] & 0x40) != 0) {
                runStart = i;
                runChecksum = entry[13];
                runOrdinal = ordinal;
            } else {
                zeroEntries(directory, i, i);  // an orphan
                modified = true;
            }
        } else if ((entry[11] & 0x18) == 0 || (entry[11] & 0x18) == 0x10) {
            runStart = none;  // the run belongs to this entry and stays
        }
        // A volume label changes nothing; an open run stays open.
    }
    if (!modified)
        return kUnchanged;
    // Pack the part before the end mark: its live entries move to the front, the rest of it
    // becomes zero. From the end mark on every entry keeps its slot behind a zero entry: moving
    // one up would show it to the systems that stop at the mark, clearing a live one would lose
    // it for those that read on.
    std::size_t at = 0;
    for (std::size_t i = 0; i < end; ++i) {
        const auto entry = entryAt(directory, i);
        if (entry[0] == 0)
            continue;
        if (at != i)
            std::copy(entry.begin(), entry.end(), entryAt(directory, at).begin());
        ++at;
    }
    if (at < end)
        zeroEntries(directory, at, end - 1);
    return kModified;
}

FatScrubResult ScrubVolume(FatVolume& volume, const FatScrubRequest& request) {
    FatScrubResult result;
    const auto stop = [&](const QString& error) {
        result.ok = false;
        result.error = error;
        return result;
    };
    if (!volume.FatLoaded())
        return stop(skarvel::LoadResString(skarvel::res::IDS_FAT_NOT_LOADED));
    const bool fat32 = volume.Type() == FsType::Fat32;
    const FatDirRef root = fatdir::Root(volume);

    // The names of the deleted files of each directory, without their first character.
    QHash<QByteArray, QSet<QByteArray>> deletedNames;
    for (const QByteArray& path : request.deleted) {
        const qsizetype slash = path.lastIndexOf('\\');
        if (slash < 0 || slash + 2 > path.size())
            continue;
        deletedNames[path.left(slash + 1).toUpper()].insert(path.mid(slash + 2).toUpper());
    }
    const auto leadsToFolder = [&](const QByteArray& path) {
        return std::any_of(request.folders.begin(), request.folders.end(),
                           [&](const QByteArray& f) { return f.toUpper().startsWith(path); });
    };
    const QByteArray target = request.target.toUpper();

    // Collect: the visit list drives the search, the scrub list keeps parents below children.
    std::vector<FatDirRef> visit{root};
    std::vector<FatDirRef> scrub;
    if (target == root.path)
        scrub.push_back(root);
    std::unordered_set<std::uint32_t> seen;
    std::vector<std::uint8_t> bytes;
    while (!visit.empty()) {
        const FatDirRef dir = visit.back();
        visit.pop_back();
        if (!fatdir::ReadDirectory(volume, dir, bytes))
            return stop(volume.Error());
        for (const FatDirEntry& entry : fatdir::ListEntries(bytes, fat32, !dir.IsRoot())) {
            if (!entry.IsDirectory() || entry.dot)
                continue;
            const QByteArray path = (dir.path + entry.shortName + '\\').toUpper();
            if (!request.wipeAll && !leadsToFolder(path))
                continue;
            // A folder entry outside the data area, or one reached twice (a damaged volume
            // whose folders form a circle), is not followed.
            const std::uint32_t cluster = entry.firstCluster;
            if (cluster < 2 || cluster > volume.ClusterCount() + 1 || !seen.insert(cluster).second)
                continue;
            const FatDirRef child{cluster, path, false};
            visit.push_back(child);
            if (request.wipeAll || path.startsWith(target))
                scrub.push_back(child);
        }
    }

    // Scrub, children first.
    while (!scrub.empty()) {
        const FatDirRef dir = scrub.back();
        scrub.pop_back();
        if (!fatdir::ReadDirectory(volume, dir, bytes))
            return stop(volume.Error());
        const int changed = ScrubEntries(bytes, deletedNames.value(dir.path), request.wipeAll);
        const bool listed =
            std::any_of(request.folders.begin(), request.folders.end(),
                        [&](const QByteArray& f) { return f.toUpper() == dir.path; });
        if (changed == kModified && (listed || request.wipeAll)) {
            if (fatdir::WriteDirectory(volume, dir, bytes) != 1)
                return stop(volume.Error());
            result.written << dir.path;
        }
    }
    return result;
}

}  // namespace fatscrub
