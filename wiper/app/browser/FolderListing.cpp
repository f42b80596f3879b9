/*
 * Builds the rows of the browser list and the texts of their Size, Modified and Type columns.
 * ListFolderItems opens a folder without following a link and reads its entries with readdir. It
 * describes each entry with fstatat, ReadEntryMarks and a per-listing cache of type texts.
 * VolumeItem builds the row of a mounted volume. Times are kept in UTC and turned to local time
 * only when shown.
 */
#include "wiper/app/browser/FolderListing.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/base/PathText.h"
#include "wiper/app/browser/EntryMarks.h"
#include "wiper/engine/volumes/VolumeCapacity.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// closedir also closes the descriptor the DIR took over from fdopendir.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

QDateTime timeOf(const struct stat& st) {
    // UTC: comparing times then needs no time-zone lookups.
    return QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

QString mimeComment(const char* name) {
    return QMimeDatabase().mimeTypeForName(QString::fromLatin1(name)).comment();
}

QString specialTypeText(mode_t mode) {
    if (S_ISFIFO(mode))
        return mimeComment("inode/fifo");
    if (S_ISSOCK(mode))
        return mimeComment("inode/socket");
    if (S_ISBLK(mode))
        return mimeComment("inode/blockdevice");
    // Anything not a FIFO, socket or block device gets the character-device text.
    return mimeComment("inode/chardevice");
}

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    // Avoids a doubled slash at the root: "/" and "a" give "/a".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

QString baseName(const QByteArray& fullPath) {
    QByteArray path = fullPath;
    // Trailing slashes go first, so "/media/x/" gives "x"; a lone "/" is kept and gives an empty
    // name.
    while (path.size() > 1 && path.endsWith('/'))
        path.chop(1);
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

}  // namespace

QString SizeText(std::int64_t bytes) {
    // Sizes of 1 to 1023 bytes show as 1 KB, so a small file never reads 0 KB; 1500 bytes give 1
    // KB, 2048 give 2 KB.
    const std::int64_t kib = bytes > 0 && bytes < 1024 ? 1 : bytes / 1024;
    return QStringLiteral("%1 KB").arg(kib);
}

QString ModifiedText(const QDateTime& time) {
    // An invalid time, as for an entry fstatat could not read, leaves the cell empty.
    if (!time.isValid())
        return {};
    const QDateTime local = time.toLocalTime();
    const QLocale locale;
    return skarvel::FormatResString(res::IDS_DATE_TIME,
                                    {locale.toString(local.date(), QLocale::ShortFormat),
                                     locale.toString(local.time(), QLocale::ShortFormat)});
}

QString FileTypeText(const QString& name) {
    const QMimeDatabase mime;
    // MatchExtension decides by name alone, so the file is never opened.
    const QMimeType type = mime.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault() && !type.comment().isEmpty())
        return type.comment();
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    // No point or a trailing point gives the plain file text; "notes.xyz" that matches no MIME
    // type gives the extension pattern filled with "XYZ".
    if (point < 0 || point + 1 == name.size())
        return skarvel::LoadResString(skarvel::res::IDS_TYPE_FILE);
    return skarvel::FormatResString(skarvel::res::IDS_TYPE_OF_EXTENSION,
                                    {name.mid(point + 1).toUpper()});
}

namespace {

// The type texts of a listing by the part of the name after its first point; names without a
// point are looked up each time.
class TypeTexts {
public:
    QString of(const QString& name) {
        // The key runs from the first point, so "a.tar.gz" and "b.tar.gz" share one cached text.
        const qsizetype point = name.indexOf(QLatin1Char('.'));
        if (point < 0)
            return FileTypeText(name);
        const QString suffix = name.mid(point);
        auto it = known_.constFind(suffix);
        if (it == known_.constEnd())
            it = known_.insert(suffix, FileTypeText(name));
        return *it;
    }

private:
    QHash<QString, QString> known_;
};

// The row of the entry name of the open folder folderFd, whose full path is fullPath.
BrowserItem describeAt(int folderFd, const char* name, const QByteArray& fullPath,
                       TypeTexts& types) {
    BrowserItem item;
    item.path = fullPath;
    item.name = baseName(fullPath);
    item.hidden = item.name.startsWith(QLatin1Char('.'));
    struct stat st {};
    // When fstatat fails, the row keeps its name, its dot-based hidden mark and a name-based type,
    // with no size or time.
    if (::fstatat(folderFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        item.typeText = FileTypeText(item.name);
        return item;
    }
    item.modified = timeOf(st);
    item.modifiedText = ModifiedText(item.modified);
    // The marks keep the dot rule and may add the volume's hidden and system bits.
    const EntryMarks marks = ReadEntryMarks(fullPath, st.st_mode);
    item.hidden = marks.hidden;
    item.system = marks.system;
    if (S_ISDIR(st.st_mode)) {
        item.kind = BrowserItem::Kind::Folder;
        item.typeText = skarvel::LoadResString(res::IDS_TYPE_FOLDER);
    } else if (S_ISLNK(st.st_mode)) {
        item.kind = BrowserItem::Kind::Link;
        item.typeText = mimeComment("inode/symlink");
    } else if (S_ISREG(st.st_mode)) {
        item.kind = BrowserItem::Kind::File;
        // Only regular files get a size; folders, links and special entries leave size and
        // sizeText unset.
        item.size = static_cast<std::int64_t>(st.st_size);
        item.sizeText = SizeText(item.size);
        item.typeText = types.of(item.name);
    } else {
        item.kind = BrowserItem::Kind::Special;
        item.typeText = specialTypeText(st.st_mode);
    }
    return item;
}

}  // namespace

std::vector<BrowserItem> ListFolderItems(const QString& path) {
    std::vector<BrowserItem> items;
    if (path.isEmpty())
        return items;
    const QByteArray folder = platform::nativePath(path);
    // O_NOFOLLOW: a folder that is a link is not entered.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return items;
    // From here the DIR owns fd; only a failed fdopendir leaves it for close.
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        ::close(fd);
        return items;
    }
    TypeTexts types;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        BrowserItem item =
            describeAt(::dirfd(dir.get()), entry->d_name, joined(folder, name), types);
        // Hidden folders are left out; hidden files stay as rows.
        if (item.isFolder() && item.hidden)
            continue;
        items.push_back(std::move(item));
    }
    return items;
}

BrowserItem VolumeItem(const QString& name, const QString& mountPoint, const QString& type) {
    BrowserItem item;
    item.kind = BrowserItem::Kind::Volume;
    item.name = name;
    item.path = platform::nativePath(mountPoint);
    item.typeText = type;
    struct stat st {};
    // An empty or unreadable mount point leaves the row with only its name, path and type.
    if (!item.path.isEmpty() && ::stat(item.path.constData(), &st) == 0) {
        if (const std::optional<std::uint64_t> total = VolumeTotalBytes(mountPoint)) {
            item.size = static_cast<std::int64_t>(*total);
            item.sizeText = VolumeSizeText(*total);
        }
        // A root folder without a time of its own (FAT keeps none; fusefat gives 0) shows no
        // date rather than 1 January 1970.
        if (st.st_mtim.tv_sec != 0 || st.st_mtim.tv_nsec != 0) {
            item.modified = timeOf(st);
            item.modifiedText = ModifiedText(item.modified);
        }
    }
    return item;
}

QString VolumeSizeText(std::uint64_t bytes) {
    // One decimal in 1024-based units with the traditional labels, so 1610612736 bytes show as 1.5
    // GB.
    return QLocale().formattedDataSize(static_cast<qint64>(bytes), 1,
                                       QLocale::DataSizeTraditionalFormat);
}
