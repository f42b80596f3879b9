/*
 * Maps a path under a FAT mount point to its short path from the volume's own directory entries.
 * NamesBelow splits the path into the names below the mount. Find walks from the root directory
 * one name at a time, reading each directory only once and caching its entries by short path.
 */
#include "wiper/engine/FatShortPaths.h"

const std::vector<FatDirEntry>* FatShortPaths::entriesOf(const FatDirRef& dir) {
    auto it = m_listed.find(dir.path);
    if (it == m_listed.end()) {
        std::vector<std::uint8_t> bytes;
        // A failed read is not cached, so it is tried again on the next lookup of that directory.
        if (!fatdir::ReadDirectory(m_volume, dir, bytes))
            return nullptr;
        it =
            m_listed.insert(dir.path, fatdir::ListEntries(bytes, m_volume.Type() == FsType::Fat32));
    }
    return &it.value();
}

bool FatShortPaths::Resolve(const QStringList& names, QByteArray& shortPath) {
    // No names means the path is the mount point itself, whose short path is the root's.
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
            // A long-name match wins at once. A short-name match is kept only as the first
            // candidate, so a later entry whose long name matches still replaces it.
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
            // Short paths join upper-cased short names with backslashes: the root's path, a
            // folder's short name and '\\', then the file's short name.
            shortPath = dir.path + found->shortName.toUpper();
            return *found;
        }
        if (!found->IsDirectory())
            return std::nullopt;
        dir = FatDirRef{found->firstCluster, dir.path + found->shortName.toUpper() + '\\', false};
    }
    return std::nullopt;
}

bool FatShortPaths::NamesBelow(const QString& mountPoint, const QString& path, QStringList& names) {
    QString root = mountPoint;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    // The slash in the prefix keeps "/mnt/usb2" from counting as below "/mnt/usb". A path equal to
    // the root gives no names.
    if (path != root && !path.startsWith(root == QLatin1String("/") ? root : root + '/'))
        return false;
    names = path.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "." and ".." are refused because Find matches each name literally and skips those entries.
    return !names.contains(QStringLiteral(".")) && !names.contains(QStringLiteral(".."));
}
