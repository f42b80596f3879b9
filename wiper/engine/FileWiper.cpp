#include "wiper/engine/FileWiper.h"

#include "wiper/engine/WipeMessage.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <climits>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/base/GuiThreadCall.h"
#include "platform/base/RenameNoReplace.h"
#include "platform/desktop/Prompt.h"
#include "wiper/engine/DataExtents.h"
#include "wiper/engine/FdWipeFile.h"
#include "wiper/engine/LogTimeText.h"
#include "wiper/engine/PathParts.h"
#include "wiper/engine/ShowWin32Error.h"
#include "wiper/engine/TempName.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// Renames of ScrambleName.
constexpr int kScrambleRenames = 30;

// Opening for the wipe: never through a link, never waiting on a pipe. Each pass bypasses the
// cache where it can and ends with a flush of the data to the medium (the pass writer), so the
// passes need no write-through of every single write.
constexpr int kWipeOpenFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The entry itself (a link is not followed); nothing when it cannot be looked up.
std::optional<struct stat> lookUp(const QString& path) {
    struct stat info {};
    if (::lstat(native(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

bool vanished(const QString& path) {
    struct stat info {};
    return ::lstat(native(path).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

int lastErrorCode() {
    return errno;
}

// True when the folder holds nothing but "." and "..".
bool isEmptyFolder(const QString& folder) {
    const int fd =
        ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// The name as the user may read it: valid UTF-8 sequences as they are, every other byte as \xHH.
QString readableName(const QByteArray& raw) {
    QString text;
    const auto byteAt = [&raw](qsizetype i) { return static_cast<unsigned char>(raw[i]); };
    const qsizetype size = raw.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char lead = byteAt(i);
        qsizetype length = 0;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        bool valid = length > 0 && i + length <= size;
        for (qsizetype k = 1; valid && k < length; ++k)
            valid = (byteAt(i + k) & 0xC0) == 0x80;
        const QString decoded = valid ? QString::fromUtf8(raw.mid(i, length)) : QString();
        if (valid && !decoded.contains(QChar::ReplacementCharacter)) {
            text += decoded;
            i += length;
        } else {
            text += QStringLiteral("\\x") + QString::asprintf("%02X", lead);
            ++i;
        }
    }
    return text;
}

}  // namespace

QString FormatCurrentTime(const QDateTime& now) {
    return LogTimeText(now);
}

FileWiper::FileWiper(FileWipeContext context) : m_context(std::move(context)) {}

bool FileWiper::continueWipe() {
    if (m_bStopped)
        return false;
    if (m_context.gate != nullptr && !m_context.gate->ContinueWipe())
        m_bStopped = true;
    return !m_bStopped;
}

bool FileWiper::refuse(const QString& path, const WipeItem& item,
                       std::optional<dev_t> parentDevice) {
    const WipeBoundary& boundary = m_context.boundary ? *m_context.boundary : m_defaultBoundary;
    const QString why = boundary.Refusal(path, item, parentDevice);
    if (why.isEmpty())
        return false;
    ++m_nRefused;
    message(why);
    return true;
}

void FileWiper::message(const QString& text) const {
    if (m_context.showMessage)
        m_context.showMessage(text);
    else
        ShowWipeMessage(text);
}

QChar FileWiper::randomCapital() {
    if (!m_bRandomSeeded) {
        m_random.seed(m_context.seconds ? m_context.seconds() : systemSeconds());
        m_bRandomSeeded = true;
    }
    return QChar(static_cast<char16_t>(u'A' + m_random.next() % 26));
}

bool FileWiper::WipeFileList(const QStringList& paths) {
    for (const QString& path : paths) {
        if (!continueWipe() || !WipeFile(path))
            return false;
    }
    return true;
}

bool FileWiper::wipeStep(const QString& name, std::uint64_t size, const QString& label,
                         WipeProgress* progress) {
    platform::FileHandle handle(::open(native(name).constData(), kWipeOpenFlags));
    struct stat info {};
    if (handle.get() < 0 || ::fstat(handle.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        const int code = handle.get() < 0 ? lastErrorCode() : EINVAL;
        message(Win32ErrorMessage(QStringLiteral("File create failed\n%1\n").arg(name),
                                  static_cast<std::uint32_t>(code)));
        return false;
    }
    PassResult result;
    if (size != 0) {
        if (m_context.method == nullptr) {
            result = PassResult::failed(QStringLiteral("%1: no wipe method").arg(label));
        } else {
            FdWipeFile file(handle.get());
            file.setAfterFlush(m_context.afterFlush);
            PassContext pass;
            pass.progress = progress;
            pass.gate = m_context.gate;
            pass.driveMode = false;
            pass.seconds = m_context.seconds ? m_context.seconds : systemSeconds;
            const std::vector<DataExtent> extents = DataExtentsOf(handle.get(), size);
            if (extents.size() == 1 && extents[0].offset == 0 && extents[0].length == size) {
                // The file's whole size is in place already (its size is what the passes cover),
                // so the passes begin at once: no separate write of the last byte first.
                if (!file.seek(0))
                    result =
                        PassResult::failed(QStringLiteral("%1: %2").arg(label, file.lastError()));
                else
                    result = m_context.method->Wipe(file, size, label, pass);
            } else {
                result = WipeDataExtents(*m_context.method, file, extents, label, pass);
            }
        }
    }
    const bool closed = handle.close();
    if (result.status == PassStatus::Stopped) {
        m_bStopped = true;
        return false;
    }
    if (result.done() && !closed)
        result = PassResult::failed(QStringLiteral("%1: %2").arg(label, qt_error_string(errno)));
    if (!result.done()) {
        message(QStringLiteral("%1\nThe overwrite failed; the file was not deleted.")
                    .arg(result.error));
        return false;
    }
    return true;
}

void FileWiper::keep(const QString& path, const QString& text) {
    message(text);
    m_kept << path;
}

QString FileWiper::refusalOf(const QByteArray& rawName, const QString& path) {
    // A name the text form of a path cannot carry would name another file, or none.
    if (QFile::encodeName(QFile::decodeName(rawName)) != rawName)
        return skarvel::FormatResString(res::IDS_KEPT_NAME_NOT_TEXT, {path});
    if (native(path).size() >= PATH_MAX)
        return skarvel::FormatResString(res::IDS_KEPT_PATH_TOO_LONG, {path, PATH_MAX});
    return {};
}

bool FileWiper::WipeFile(const QString& path) {
    if (const QString why = refusalOf(native(nameOf(path)), path); !why.isEmpty()) {
        keep(path, why);
        return true;
    }
    if (vanished(path))
        return true;
    // Left alone before anything is changed, its rights included.
    if (const std::optional<WipeItem> item = LookUpWipeItem(path);
        item && refuse(path, *item, std::nullopt))
        return true;
    if (!PrepareForDelete(path)) {
        if (vanished(path))
            return true;
        message(skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {path}));
        return false;
    }
    const std::optional<struct stat> info = lookUp(path);
    if (!info)
        return true;
    // Only a regular file has data of its own; a link or any other entry is deleted itself.
    if (S_ISREG(info->st_mode)) {
        // What another process holding the file writes after the overwrite would stay on the
        // volume once the file is deleted.
        if (m_context.otherHolder) {
            if (const std::optional<OtherHolder> holder = m_context.otherHolder(path)) {
                keep(path, skarvel::FormatResString(res::IDS_KEPT_OPEN_ELSEWHERE,
                                                    {path, holder->program, holder->pid}));
                return true;
            }
        }
        std::vector<StreamRecord> streams;
        if (ListAlternateStreams(path, m_context.fileSystem, streams) != StreamListing::Listed) {
            // Deleting it would leave streams nobody overwrote: it is kept, and nothing of it
            // is changed.
            keep(path, QStringLiteral("%1\nThe named data streams of this file cannot be reached "
                                      "where the volume is mounted, so they cannot be overwritten; "
                                      "the file was not deleted.\nMounted by ntfs-3g with "
                                      "-o streams_interface=windows the volume lets them be wiped.")
                           .arg(path));
            return true;
        }
        // Streams given as extended attributes are replaced by a new value, not overwritten where
        // they lie: their bytes would stay on the volume. The file is kept, untouched.
        QStringList attributeStreams;
        for (const StreamRecord& stream : streams)
            if (!stream.attribute.isEmpty())
                attributeStreams << path + stream.name;
        if (!attributeStreams.isEmpty()) {
            keep(path,
                 QStringLiteral("%1\nThis mount gives the named data streams of the file (%2) "
                                "as extended attributes, which cannot be overwritten where they "
                                "lie; the file was not deleted.\nMounted by ntfs-3g with "
                                "-o streams_interface=windows the volume lets them be wiped.")
                     .arg(path, attributeStreams.join(QStringLiteral(", "))));
            return true;
        }
        bool written =
            wipeStep(path, static_cast<std::uint64_t>(info->st_size), path, m_context.progress);
        for (const StreamRecord& stream : streams) {
            if (!written)
                break;
            const QString name = path + stream.name;
            written = wipeStep(name, stream.size, name, nullptr);
        }
        if (!written) {
            if (m_bStopped)
                m_strStoppedIn = path;
            return false;
        }
    }
    QString name = path;
    if (!m_context.isFat) {
        name = ScrambleName(name, false);
        name = RenameToTempName(name);
    }
    if (!DeleteWipedFile(name))
        return false;
    if (S_ISREG(info->st_mode) && m_context.wipedBytes)
        m_context.wipedBytes(static_cast<std::uint64_t>(info->st_size));
    if (m_context.fileCount > 1) {
        ++m_nFilesDone;
        if (m_context.setCountText)
            m_context.setCountText(skarvel::FormatResString(res::IDS_FILES_DELETED,
                                                            {m_nFilesDone, m_context.fileCount}));
    }
    reportDeleted(path);
    if (m_context.outputLine) {
        const QDateTime now = m_context.now ? m_context.now() : QDateTime::currentDateTime();
        m_context.outputLine(skarvel::FormatResString(
            res::IDS_OUTPUT_DELETED_FILE, {path, m_context.methodName, FormatCurrentTime(now)}));
    }
    return true;
}

void FileWiper::reportDeleted(const QString& path) {
    if (m_context.deletedPath)
        m_context.deletedPath(path);
}

bool FileWiper::WipeFolder(const QString& folder) {
    if (vanished(folder))
        return true;
    const std::optional<struct stat> self = lookUp(folder);
    if (self && !S_ISDIR(self->st_mode))
        return WipeFile(folder);
    if (const std::optional<WipeItem> item = LookUpWipeItem(folder);
        item && refuse(folder, *item, std::nullopt))
        return true;
    if (!PrepareForDelete(folder)) {
        if (vanished(folder))
            return true;
        message(skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {folder}));
        return false;
    }

    // Items kept below this folder keep it too, without a word of its own; something that
    // failed inside makes its removal fail, as it always did.
    const qsizetype keptBefore = m_kept.size();
    bool failedInside = false;
    QStringList files;
    QStringList folders;
    const int refusedBefore = m_nRefused;
    {
        const int fd =
            ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (dir == nullptr && fd >= 0)
            ::close(fd);
        // The device of the folder as opened: every entry must lie on it.
        struct stat opened {};
        std::optional<dev_t> device;
        if (dir != nullptr && ::fstat(::dirfd(dir), &opened) == 0)
            device = opened.st_dev;
        // An unreadable folder lists nothing; its removal below then fails and says why.
        while (dir != nullptr) {
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr)
                break;
            const QByteArray entryName(entry->d_name);
            if (entryName == "." || entryName == "..")
                continue;
            const QString path = joinPath(folder, QFile::decodeName(entryName));
            const std::optional<WipeItem> info = LookUpWipeItem(::dirfd(dir), entry->d_name);
            if (!info)
                continue;  // gone meanwhile
            if (const QString why = refusalOf(entryName, path); !why.isEmpty()) {
                const QString shown = joinPath(folder, readableName(entryName));
                keep(shown, QString(why).replace(path, shown));
                continue;
            }
            if (refuse(path, *info, device))
                continue;
            if (S_ISDIR(info->mode)) {
                folders << path;
            } else if (PrepareForDelete(path)) {
                files << path;
            } else if (!vanished(path)) {
                message(skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {path}));
                failedInside = true;
            }
        }
        if (dir != nullptr)
            ::closedir(dir);
    }

    if (!WipeFileList(files))
        return false;
    for (const QString& subfolder : folders) {
        if (!continueWipe())
            return false;
        // A failed subfolder told the user why; this folder's removal then fails in turn.
        if (!WipeFolder(subfolder))
            failedInside = true;
        if (m_bStopped)
            return false;
    }
    // What was kept or left alone inside was named: the folder that holds it stays, and is not
    // reported; something that failed inside makes its removal fail, as it always did.
    if (!failedInside && (m_kept.size() > keptBefore || m_nRefused > refusedBefore))
        return true;

    bool removed = false;
    if (m_context.isFat && m_context.registerFatFolder) {
        // A folder that still holds something is not handed over: it stays, as off FAT.
        if (failedInside) {
            message(skarvel::FormatResString(
                res::IDS_DELETE_DIRECTORY_FAILED,
                {folder, ENOTEMPTY, SystemErrorText(static_cast<std::uint32_t>(ENOTEMPTY))}));
        } else {
            removed = m_context.registerFatFolder(folder);
        }
    } else {
        QString name = folder;
        // A folder still holding something that could not be wiped keeps its name, so that
        // what is left is found where it was.
        if (!m_context.isFat && isEmptyFolder(folder)) {
            name = ScrambleName(name, true);
            name = RenameToTempName(name);
        }
        removed = ::rmdir(native(name).constData()) == 0;
        if (!removed) {
            const int code = lastErrorCode();
            message(skarvel::FormatResString(
                res::IDS_DELETE_DIRECTORY_FAILED,
                {folder, code, SystemErrorText(static_cast<std::uint32_t>(code))}));
        }
    }
    if (removed)
        reportDeleted(folder);
    return removed;
}

bool FileWiper::PrepareForDelete(const QString& path) {
    const std::optional<struct stat> info = lookUp(path);
    if (!info)
        return false;
    // Deleting and renaming change the folder that holds the entry: it and its volume must be
    // writable.
    const QByteArray folder = native(folderOf(path));
    struct statvfs volume {};
    if (::statvfs(folder.constData(), &volume) != 0 || (volume.f_flag & ST_RDONLY) != 0)
        return false;
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return false;
    if (!TakeOwnership(path) || !GrantFullAccess(path))
        return false;
    if (S_ISLNK(info->st_mode))
        return true;
    const std::optional<struct stat> now = lookUp(path);
    return now && (now->st_mode & S_IWUSR) != 0;
}

bool FileWiper::TakeOwnership(const QString& path) {
    const std::optional<struct stat> info = lookUp(path);
    if (!info)
        return false;
    // The owner, or a process that may act for every owner, may change the entry's rights.
    if (info->st_uid == ::geteuid() || ::geteuid() == 0)
        return true;
    message(Win32ErrorMessage(QStringLiteral("Error in SetFileSecurity\n"), EPERM));
    return false;
}

bool FileWiper::GrantFullAccess(const QString& path) {
    const std::optional<struct stat> info = lookUp(path);
    if (!info)
        return false;
    if (S_ISLNK(info->st_mode))
        return true;  // a link's own rights are never used
    const mode_t wanted = S_ISDIR(info->st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR);
    if ((info->st_mode & wanted) == wanted)
        return true;
    // Changed through a handle on the entry itself, so that a link put in its place meanwhile
    // is not followed.
    platform::FileHandle handle(::open(native(path).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (handle.get() < 0 || ::fstat(handle.get(), &opened) != 0 || opened.st_ino != info->st_ino ||
        opened.st_dev != info->st_dev)
        return false;
    const QByteArray byHandle = "/proc/self/fd/" + QByteArray::number(handle.get());
    return ::chmod(byHandle.constData(), (opened.st_mode & 07777) | wanted) == 0;
}

QString FileWiper::ScrambleName(const QString& path, bool folder) {
    const std::optional<struct stat> info = lookUp(path);
    if (!info)
        return path;
    const QString directory = folderOf(path);
    const QString name = nameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool truncate = !folder && S_ISREG(info->st_mode);

    QString current = path;
    for (int rename = 0; rename < kScrambleRenames; ++rename) {
        if (truncate) {
            // The data and size the name showed are gone before each rename.
            platform::FileHandle handle(
                ::open(native(current).constData(), kWipeOpenFlags | O_TRUNC));
        }
        QString newName;
        if (rename == 0) {
            for (qsizetype i = 0; i < name.size(); ++i)
                newName += i == dot ? QChar(u'.') : randomCapital();
        } else {
            for (int i = 0; i < 12; ++i)
                newName += i == 8 ? QChar(u'.') : randomCapital();
        }
        const QString target = joinPath(directory, newName);
        if (!platform::renameNoReplace(current, target)) {
            const int code = lastErrorCode();
            message(skarvel::FormatResString(res::IDS_RENAME_ERROR, {code, current, target}));
            return current;
        }
        current = target;
    }
    return current;
}

QString FileWiper::RenameToTempName(const QString& path) {
    if (!lookUp(path))
        return path;
    const QString target = joinPath(folderOf(path), MakeTempName(m_nTempCounter));
    if (!platform::renameNoReplace(path, target))
        return path;
    m_nTempCounter = NextTempCounter(m_nTempCounter);
    return target;
}

bool FileWiper::DeleteWipedFile(const QString& path) {
    if (::unlink(native(path).constData()) == 0)
        return true;
    const int code = lastErrorCode();
    message(skarvel::FormatResString(res::IDS_DELETE_FILE_FAILED, {code}));
    return false;
}
