/*
 * Supplies shell-like services on top of Qt: icon indexes for file types, type descriptions, free
 * disk space, and opening files and web addresses through handlers the GUI installs. Icon indexes
 * point into one process-wide table guarded by a mutex, grown as new icon names appear and never
 * shrunk, so an index from shellIconIndex stays valid for shellIconName and shellGenericIconName.
 * Without an installed handler, opening a file reports no association and opening an address
 * fails.
 */
#include "platform/desktop/Shell.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <mutex>
#include <vector>

#include <sys/statvfs.h>

namespace platform {
namespace {

struct IconEntry {
    QString name;
    QString genericName;
};

struct IconTable {
    std::mutex mutex;
    std::vector<IconEntry> entries;
};

IconTable& iconTable() {
    static IconTable table;
    return table;
}

OpenFileHandler& openHandler() {
    static OpenFileHandler handler;
    return handler;
}

OpenUrlHandler& urlHandler() {
    static OpenUrlHandler handler;
    return handler;
}

// Files are typed by name only, so nothing is read from disk; folders always get the directory
// type.
QMimeType mimeTypeOf(const QString& fileName, bool isFolder) {
    static const QMimeDatabase database;
    if (isFolder)
        return database.mimeTypeForName(QStringLiteral("inode/directory"));
    return database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
}

}  // namespace

// Two fixed lists, 16 for small and 32 for large; the returned references stay valid for the
// process.
const ShellIconList& shellIconList(bool large) {
    static const ShellIconList small{16};
    static const ShellIconList big{32};
    return large ? big : small;
}

int shellIconIndex(const QString& fileName, bool isFolder) {
    const QMimeType type = mimeTypeOf(fileName, isFolder);
    IconEntry entry{type.iconName(), type.genericIconName()};
    IconTable& table = iconTable();
    std::lock_guard lock(table.mutex);
    // Entries match on icon name alone, so types sharing an icon share an index and keep the
    // generic name of the first one seen.
    for (std::size_t i = 0; i < table.entries.size(); ++i)
        if (table.entries[i].name == entry.name)
            return static_cast<int>(i);
    table.entries.push_back(std::move(entry));
    return static_cast<int>(table.entries.size() - 1);
}

QString shellIconName(int index) {
    IconTable& table = iconTable();
    std::lock_guard lock(table.mutex);
    // Out-of-range indexes, including negative ones, give an empty name.
    if (index < 0 || static_cast<std::size_t>(index) >= table.entries.size())
        return {};
    return table.entries[static_cast<std::size_t>(index)].name;
}

QString shellGenericIconName(int index) {
    IconTable& table = iconTable();
    std::lock_guard lock(table.mutex);
    if (index < 0 || static_cast<std::size_t>(index) >= table.entries.size())
        return {};
    return table.entries[static_cast<std::size_t>(index)].genericName;
}

QString shellTypeName(const QString& fileName, bool isFolder) {
    return mimeTypeOf(fileName, isFolder).comment();
}

std::uint64_t diskFreeBytes(const QString& path) {
    // An empty path and a failing statvfs both give 0, the same as a full disk.
    if (path.isEmpty())
        return 0;
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    // f_bavail counts blocks available to unprivileged users, in units of f_frsize; e.g. 1000
    // blocks of 4096 bytes give 4,096,000.
    return std::uint64_t{info.f_bavail} * std::uint64_t{info.f_frsize};
}

OpenFileHandler setOpenFileHandler(OpenFileHandler handler) {
    OpenFileHandler previous = std::move(openHandler());
    openHandler() = std::move(handler);
    return previous;
}

int openWithDefaultApplication(const QString& file, const QString& parameters,
                               const QString& folder, int showCommand) {
    // A relative file is taken relative to folder when one is given; e.g. "a.txt" with "/tmp"
    // becomes "/tmp/a.txt".
    const QString path =
        QFileInfo(file).isRelative() && !folder.isEmpty() ? QDir(folder).filePath(file) : file;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return kShellErrorFileNotFound;
    // A missing handler is reported like a file with no associated application.
    if (!openHandler())
        return kShellErrorNoAssociation;
    return openHandler()(path, parameters, folder, showCommand) ? kShellSuccess
                                                                : kShellErrorNoAssociation;
}

OpenUrlHandler setOpenUrlHandler(OpenUrlHandler handler) {
    OpenUrlHandler previous = std::move(urlHandler());
    urlHandler() = std::move(handler);
    return previous;
}

bool openWebAddress(const QString& address) {
    // StrictMode rejects malformed input instead of repairing it; only http and https addresses
    // with a host reach the handler, so file: and mailto: addresses return false.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return urlHandler() && urlHandler()(url);
}

}  // namespace platform
