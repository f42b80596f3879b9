#include "wiper/engine/ntfs/AlternateStreams.h"

#include <QFile>
#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/devices/MountInfo.h"
#include "wiper/engine/volumes/FileSystemName.h"

namespace {

// The attribute in which ntfs-3g lists a file's named streams, NUL-separated (windows interface).
constexpr char kStreamListAttribute[] = "ntfs.streams.list";
// The prefix under which ntfs-3g gives each named stream as an attribute (xattr interface).
constexpr char kStreamAttributePrefix[] = "user.";
// An attribute no file has: asking for it tells whether the mount gives "user." attributes.
constexpr char kProbeAttribute[] = "user.tembrix-no-such-stream";

// A value or list read whole: one call for the size, one for the bytes, again when it grew.
template <typename Call>
std::optional<QByteArray> readWhole(Call call) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t wanted = call(nullptr, 0);
        if (wanted < 0)
            return std::nullopt;
        QByteArray value(static_cast<qsizetype>(wanted), '\0');
        if (wanted == 0)
            return value;
        const ssize_t got = call(value.data(), static_cast<std::size_t>(value.size()));
        if (got >= 0) {
            value.truncate(static_cast<qsizetype>(got));
            return value;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
    return std::nullopt;
}

// The kernel's type of the mount that holds the path ("fuseblk", "ntfs3"); empty when unknown.
std::string mountTypeOf(const QString& path) {
    const std::string mountPoint = QFile::encodeName(MountPointOf(path)).toStdString();
    std::string type;
    for (const platform::MountEntry& entry : platform::readMountInfo())
        if (entry.mountPoint == mountPoint)
            type = entry.fsType;  // the last one listed is the one in force
    return type;
}

StreamListing listByNames(const QString& path, const QByteArray& names,
                          std::vector<StreamRecord>& list) {
    for (const QByteArray& name : names.split('\0')) {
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
    return StreamListing::Listed;
}

StreamListing listByAttributes(const QByteArray& native, std::vector<StreamRecord>& list) {
    const std::optional<QByteArray> names = readWhole([&](char* buffer, std::size_t size) {
        return ::llistxattr(native.constData(), buffer, size);
    });
    if (!names)
        return StreamListing::Unreachable;
    const QByteArray prefix(kStreamAttributePrefix);
    for (const QByteArray& attribute : names->split('\0')) {
        if (!attribute.startsWith(prefix) || attribute.size() == prefix.size())
            continue;
        StreamRecord record;
        record.name = QLatin1Char(':') + QFile::decodeName(attribute.mid(prefix.size()));
        record.attribute = attribute;
        // The size query stops at the largest value an attribute may have (64 KiB).
        const ssize_t size = ::lgetxattr(native.constData(), attribute.constData(), nullptr, 0);
        if (size > 0)
            record.size = static_cast<std::uint64_t>(size);
        list.push_back(std::move(record));
    }
    return StreamListing::Listed;
}

}  // namespace

StreamListing ListAlternateStreams(const QString& path, const QString& fileSystem,
                                   std::vector<StreamRecord>& list) {
    list.clear();
    if (fileSystem.compare(QLatin1String(kNtfsFileSystem), Qt::CaseInsensitive) != 0)
        return StreamListing::Listed;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return StreamListing::Listed;

    const std::optional<QByteArray> names = readWhole([&](char* buffer, std::size_t size) {
        return ::lgetxattr(native.constData(), kStreamListAttribute, buffer, size);
    });
    if (names)
        return listByNames(path, *names, list);
    // The kernel's driver keeps "user." attributes apart from the streams, which it does not
    // give at all.
    if (mountTypeOf(path) == "ntfs3")
        return StreamListing::Unreachable;
    if (::lgetxattr(native.constData(), kProbeAttribute, nullptr, 0) >= 0 || errno == ENODATA)
        return listByAttributes(native, list);
    return StreamListing::Unreachable;
}

std::size_t EnumAlternateStreams(const QString& path, const QString& fileSystem,
                                 std::vector<StreamRecord>& list) {
    if (ListAlternateStreams(path, fileSystem, list) != StreamListing::Listed)
        list.clear();
    return list.size();
}
