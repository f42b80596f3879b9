#include "wiper/engine/AlternateStreams.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace {

// The attribute in which ntfs-3g lists a file's named streams, NUL-separated.
constexpr char kStreamListAttribute[] = "ntfs.streams.list";

// The attribute's value, or nothing when it cannot be read.
std::optional<QByteArray> readStreamList(const QByteArray& path) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t wanted = ::lgetxattr(path.constData(), kStreamListAttribute, nullptr, 0);
        if (wanted < 0)
            return std::nullopt;
        QByteArray value(static_cast<qsizetype>(wanted), '\0');
        if (wanted == 0)
            return value;
        const ssize_t got = ::lgetxattr(path.constData(), kStreamListAttribute, value.data(),
                                        static_cast<std::size_t>(value.size()));
        if (got >= 0) {
            value.truncate(static_cast<qsizetype>(got));
            return value;
        }
        // The list grew between the two calls: ask again.
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::size_t EnumAlternateStreams(const QString& path, const QString& fileSystem,
                                 std::vector<StreamRecord>& list) {
    list.clear();
    if (fileSystem.compare(QLatin1String(kNtfsFileSystem), Qt::CaseInsensitive) != 0)
        return 0;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    const std::optional<QByteArray> names = readStreamList(native);
    if (!names)
        return 0;
    for (const QByteArray& name : names->split('\0')) {
        if (name.isEmpty())
            continue;
        StreamRecord record;
        record.name = QLatin1Char(':') + QFile::decodeName(name);
        // A stream whose size cannot be read is still listed: opening it for the wipe then
        // fails and says so, instead of the stream being left unwiped in silence.
        struct stat stream {};
        if (::lstat(QFile::encodeName(path + record.name).constData(), &stream) == 0 &&
            stream.st_size > 0)
            record.size = static_cast<std::uint64_t>(stream.st_size);
        list.push_back(std::move(record));
    }
    return list.size();
}
