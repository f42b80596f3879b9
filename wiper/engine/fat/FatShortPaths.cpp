/*
 * Maps paths below a mount point to the volume's short paths by reading its directories through
 * fatdir. NamesBelow splits a path into names relative to the mount point. Find and Resolve walk
 * those names from the root, trying long names before short ones, and TreeBelow lists every file
 * and folder under a folder. Each directory is read and listed once and kept in m_listed by its
 * short path, so later lookups reuse that listing.
 */
#include "wiper/engine/fat/FatShortPaths.h"

#include <unordered_set>

// Null when the directory cannot be read, and then nothing is cached, so a later call reads it
// again.
const std::vector<FatDirEntry>* FatShortPaths::entriesOf(const FatDirRef& dir) {
    auto it = m_listed.find(dir.path);
    if (it == m_listed.end()) {
        std::vector<std::uint8_t> bytes;
        if (!fatdir::ReadDirectory(m_volume, dir, bytes))
            return nullptr;
        it = m_listed.insert(
            dir.path, fatdir::ListEntries(bytes, m_volume.Type() == FsType::Fat32, !dir.IsRoot()));
    }
    return &it.value();
}

bool FatShortPaths::Resolve(const QStringList& names, QByteArray& shortPath) {
    // No names means the mount point itself, whose short path is the root's "\".
    return names.isEmpty() ? (shortPath = fatdir::Root(m_volume).path, true)
                           : Find(names, shortPath).has_value();
}

std::optional<FatDirEntry> FatShortPaths::Find(const QStringList& names, QByteArray& shortPath) {
    FatDirRef dir = fatdir::Root(m_volume);
    shortPath = dir.path;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const std::vector<FatDirEntry>* entries = entriesOf(dir);
        if (entries == nullptr)
            return std::nullopt;
        const QString& name = names[i];
        const FatDirEntry* found = nullptr;
        for (const FatDirEntry& e : *entries) {
            if (e.shortName == "." || e.shortName == "..")
                continue;
            // A long-name match ends the search at once; a short-name match is only remembered
            // while none is found, so another entry's matching long name still wins.
            if (!e.longName.isEmpty() && e.longName.compare(name, Qt::CaseInsensitive) == 0) {
                found = &e;
                break;
            }
            if (found == nullptr &&
                QString::fromLatin1(e.shortName).compare(name, Qt::CaseInsensitive) == 0)
                found = &e;
        }
        if (found == nullptr)
            return std::nullopt;
        if (i + 1 == names.size()) {
            // The last name gets no trailing backslash, even for a folder: {DCIM, 100ABCDE} gives
            // "\DCIM\100ABCDE".
            shortPath = dir.path + found->shortName.toUpper();
            return *found;
        }
        if (!found->IsDirectory())
            return std::nullopt;
        // Only folders are walked into; a file in the middle of the names makes the lookup fail.
        dir = FatDirRef{found->firstCluster, dir.path + found->shortName.toUpper() + '\\', false};
    }
    return std::nullopt;
}

bool FatShortPaths::NamesBelow(const QString& mountPoint, const QString& path, QStringList& names) {
    QString root = mountPoint;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // A mount point "/media/card/" is trimmed to "/media/card"; then "/media/cardx/a" fails the
    // prefix test and "/media/card/DCIM/x" gives {DCIM, x}.
    if (path != root && !path.startsWith(root == QLatin1String("/") ? root : root + '/'))
        return false;
    names = path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A "." or ".." component could leave the walked tree, so such a path is refused.
    return !names.contains(QStringLiteral(".")) && !names.contains(QStringLiteral(".."));
}

bool FatShortPaths::TreeBelow(const QStringList& names, QList<QByteArray>& shortPaths) {
    FatDirRef top = fatdir::Root(m_volume);
    if (!names.isEmpty()) {
        QByteArray path;
        const std::optional<FatDirEntry> folder = Find(names, path);
        if (!folder || !folder->IsDirectory())
            return false;
        top = FatDirRef{folder->firstCluster, path + '\\', false};
    }
    std::vector<FatDirRef> pending{top};
    std::unordered_set<std::uint32_t> seen{top.location};
    while (!pending.empty()) {
        const FatDirRef dir = pending.back();
        pending.pop_back();
        const std::vector<FatDirEntry>* entries = entriesOf(dir);
        if (entries == nullptr)
            return false;
        for (const FatDirEntry& e : *entries) {
            // Volume labels and entries that are neither plain files nor folders are left out of
            // the tree.
            if (e.shortName == "." || e.shortName == ".." || (!e.IsFile() && !e.IsDirectory()))
                continue;
            const QByteArray path = dir.path + e.shortName.toUpper();
            shortPaths << path;
            // A folder reached twice (a damaged volume whose folders form a circle) is read once.
            if (e.IsDirectory() && e.firstCluster >= 2 && seen.insert(e.firstCluster).second)
                pending.push_back(FatDirRef{e.firstCluster, path + '\\', false});
        }
    }
    return true;
}
