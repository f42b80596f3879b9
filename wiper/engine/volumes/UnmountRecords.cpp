/*
 * Keeps one small file per unmounted volume in the folder that SetUnmountRecordFolder sets; a
 * mutex guards that folder and folder() copies it out. WriteUnmountRecord writes the mount point,
 * the source and the file system as three lines to a new file, and RemoveUnmountRecord deletes
 * that file once the volume is back. TakeUnmountRecords reads and deletes every record left in the
 * folder. For each record whose volume is still not mounted, it formats a message. With no folder
 * set, nothing is written or read.
 */
#include "wiper/engine/volumes/UnmountRecords.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/devices/MountInfo.h"
#include "platform/devices/RemovableVolumes.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

// Only names starting with this are read back, so other files in the folder are left alone.
constexpr char kPrefix[] = "unmounted-";
// A record is read with one read of at most this many bytes; anything beyond that is not seen.
constexpr std::size_t kMaxRecordBytes = 8192;

std::mutex g_mutex;
QString g_folder;
std::atomic<unsigned> g_counter{0};

QString folder() {
    const std::lock_guard lock(g_mutex);
    return g_folder;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool mountedAt(const QString& mountPoint) {
    const std::string wanted = QFile::encodeName(mountPoint).toStdString();
    const std::vector<platform::MountEntry> mounts = platform::readMountInfo();
    return std::any_of(mounts.begin(), mounts.end(), [&](const platform::MountEntry& entry) {
        return entry.mountPoint == wanted;
    });
}

}  // namespace

void SetUnmountRecordFolder(const QString& path) {
    const std::lock_guard lock(g_mutex);
    g_folder = path;
    // Trailing slashes are cut so paths join with one separator: "/state//" becomes "/state",
    // while a lone "/" is kept.
    while (g_folder.size() > 1 && g_folder.endsWith(QLatin1Char('/')))
        g_folder.chop(1);
}

QString WriteUnmountRecord(const QString& mountPoint) {
    const QString where = folder();
    if (where.isEmpty())
        return {};
    QString source;
    QString fileSystem;
    const platform::RemovableVolumes volumes = platform::RemovableVolumes::current();
    if (const platform::RemovableVolume* volume =
            volumes.volumeOf(QFile::encodeName(mountPoint).toStdString())) {
        source = QFile::decodeName(QByteArray::fromStdString(volume->source));
        fileSystem = QString::fromStdString(volume->fileSystem);
    }
    // The process id and the counter keep the names of one run distinct: folder "/state", process
    // 4711 and counter 0 give "/state/unmounted-4711-0".
    const QString path = QStringLiteral("%1/%2%3-%4")
                             .arg(where, QLatin1String(kPrefix))
                             .arg(::getpid())
                             .arg(g_counter.fetch_add(1));
    // O_EXCL fails rather than reuse an existing file, and O_NOFOLLOW refuses a symbolic link at
    // that name; in either case no record is kept.
    platform::FileHandle fd(::open(QFile::encodeName(path).constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return {};
    const QByteArray text = QFile::encodeName(mountPoint) + '\n' + QFile::encodeName(source) +
                            '\n' + fileSystem.toUtf8() + '\n';
    const bool written =
        ::write(fd.get(), text.constData(), static_cast<std::size_t>(text.size())) == text.size();
    // A short write or a failed close removes the file, so no partial record is left for the next
    // start.
    if (!fd.close() || !written) {
        ::unlink(QFile::encodeName(path).constData());
        return {};
    }
    return path;
}

void RemoveUnmountRecord(const QString& record) {
    if (!record.isEmpty())
        ::unlink(QFile::encodeName(record).constData());
}

QStringList TakeUnmountRecords() {
    QStringList told;
    const QString where = folder();
    if (where.isEmpty())
        return told;
    const platform::FileHandle dirFd(::open(QFile::encodeName(where).constData(),
                                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dirFd.get() < 0)
        return told;
    std::vector<QByteArray> names;
    {
        // closedir closes the descriptor that fdopendir was given, so fdopendir gets a duplicate
        // and dirFd stays open for openat and unlinkat below.
        const int copy = ::fcntl(dirFd.get(), F_DUPFD_CLOEXEC, 0);
        const std::unique_ptr<DIR, DirCloser> dir(copy >= 0 ? ::fdopendir(copy) : nullptr);
        if (!dir) {
            if (copy >= 0)
                ::close(copy);
            return told;
        }
        while (const dirent* entry = ::readdir(dir.get())) {
            const QByteArray name(entry->d_name);
            if (name.startsWith(kPrefix))
                names.push_back(name);
        }
    }
    // Names are sorted bytewise for a fixed order, so "unmounted-9-10" comes before
    // "unmounted-9-2".
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : names) {
        platform::FileHandle fd(
            ::openat(dirFd.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        QByteArray text;
        if (fd.get() >= 0) {
            text.resize(kMaxRecordBytes);
            const ssize_t got = ::read(fd.get(), text.data(), kMaxRecordBytes);
            // A failed read (-1) or an empty file leaves the text empty, and the line check below
            // then skips it.
            text.resize(got > 0 ? got : 0);
        }
        ::unlinkat(dirFd.get(), name.constData(), 0);
        const QList<QByteArray> lines = text.split('\n');
        // A whole record "/m\n/dev/sdb1\nvfat\n" splits into four parts, the last one empty; an
        // empty or cut-short record gives fewer than three.
        if (lines.size() < 3 || lines[0].isEmpty())
            continue;
        const QString mountPoint = QFile::decodeName(lines[0]);
        if (mountedAt(mountPoint))
            continue;
        const QString source = QFile::decodeName(lines[1]);
        // With no source recorded, the mount point names the card.
        const QString card = source.isEmpty() ? mountPoint : source;
        told << skarvel::FormatResString(skarvel::res::IDS_UNMOUNTED_AT_EXIT,
                                         {card, card, mountPoint, card, mountPoint});
    }
    return told;
}
