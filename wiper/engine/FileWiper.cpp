#include "wiper/engine/FileWiper.h"

#include "wiper/engine/WipeMessage.h"

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <cerrno>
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
#include "wiper/engine/FdWipeFile.h"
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

// The folder holding the entry, without the final slash ("/" for an entry of the root).
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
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

}  // namespace

QString FormatCurrentTime(const QDateTime& now) {
    return QLocale::c().toString(now, QStringLiteral("MMMM dd, yyyy, HH:mm:ss"));
}

FileWiper::FileWiper(FileWipeContext context) : m_context(std::move(context)) {}

bool FileWiper::continueWipe() {
    if (m_bStopped)
        return false;
    if (m_context.gate != nullptr && !m_context.gate->ContinueWipe())
        m_bStopped = true;
    return !m_bStopped;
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
            // The file's whole size is in place already (its size is what the passes cover), so
            // the passes begin at once: no separate write of the last byte first.
            FdWipeFile file(handle.get());
            if (!file.seek(0)) {
                result = PassResult::failed(QStringLiteral("%1: %2").arg(label, file.lastError()));
            } else {
                PassContext pass;
                pass.progress = progress;
                pass.gate = m_context.gate;
                pass.driveMode = false;
                pass.seconds = m_context.seconds ? m_context.seconds : systemSeconds;
                result = m_context.method->Wipe(file, size, label, pass);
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

bool FileWiper::WipeFile(const QString& path) {
    if (vanished(path))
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
        std::vector<StreamRecord> streams;
        EnumAlternateStreams(path, m_context.fileSystem, streams);
        if (!wipeStep(path, static_cast<std::uint64_t>(info->st_size), path, m_context.progress))
            return false;
        for (const StreamRecord& stream : streams) {
            const QString name = path + stream.name;
            if (!wipeStep(name, stream.size, name, nullptr))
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
    if (!PrepareForDelete(folder)) {
        if (vanished(folder))
            return true;
        message(skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {folder}));
        return false;
    }

    QStringList files;
    QStringList folders;
    {
        const int fd =
            ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (dir == nullptr && fd >= 0)
            ::close(fd);
        // An unreadable folder lists nothing; its removal below then fails and says why.
        while (dir != nullptr) {
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr)
                break;
            const QByteArray entryName(entry->d_name);
            if (entryName == "." || entryName == "..")
                continue;
            const QString path = joinPath(folder, QFile::decodeName(entryName));
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;  // gone meanwhile
            if (S_ISDIR(info.st_mode)) {
                folders << path;
            } else if (PrepareForDelete(path)) {
                files << path;
            } else if (!vanished(path)) {
                message(skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {path}));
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
        WipeFolder(subfolder);
        if (m_bStopped)
            return false;
    }

    bool removed = false;
    if (m_context.isFat && m_context.registerFatFolder) {
        removed = m_context.registerFatFolder(folder);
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
