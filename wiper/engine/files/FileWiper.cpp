#include "wiper/engine/files/FileWiper.h"

#include "wiper/engine/WipeMessage.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <climits>
#include <optional>

#include <array>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/base/ByteOrder.h"
#include "platform/base/FileIo.h"
#include "platform/base/GuiThreadCall.h"
#include "platform/base/RenameNoReplace.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/WriteLease.h"
#include "wiper/engine/ShowWin32Error.h"
#include "wiper/engine/files/DataExtents.h"
#include "wiper/engine/files/EntryFate.h"
#include "wiper/engine/files/LeaseGate.h"
#include "wiper/engine/files/PathParts.h"
#include "wiper/engine/files/TempName.h"
#include "wiper/engine/passes/FdWipeFile.h"
#include "wiper/engine/report/LogTimeText.h"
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

// The NTFS attributes of a file as ntfs-3g gives them, and the bit of a compressed file.
constexpr const char* kNtfsAttributes = "system.ntfs_attrib";
constexpr std::uint32_t kNtfsCompressed = 0x800;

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

// The entry at path, by the checked folder holding it, its name there and its identity;
// nothing when the folder cannot be opened or holds no entry of that name.
struct EntryInFolder {
    WalkFolder folder;
    QByteArray name;
    EntryId id;
};

std::optional<EntryInFolder> entryAt(const QString& path) {
    std::optional<WalkFolder> folder = WalkFolder::Open(folderOf(path));
    if (!folder)
        return std::nullopt;
    QByteArray name = native(nameOf(path));
    const std::optional<EntryId> id = EntryIdAt(folder->fd(), name);
    if (!id)
        return std::nullopt;
    return EntryInFolder{std::move(*folder), std::move(name), *id};
}

bool vanished(const QString& path) {
    struct stat info {};
    return ::lstat(native(path).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

// The path without its final slashes (the root stays "/").
QString withoutFinalSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

int lastErrorCode() {
    return errno;
}

// True when the open folder holds nothing but "." and "..".
bool isEmptyFolder(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

bool FileWiper::wipeStep(int fd, std::uint64_t size, const QString& label, WipeProgress* progress,
                         WipeGate* gate) {
    PassResult result;
    if (size != 0) {
        if (m_context.method == nullptr) {
            result = PassResult::failed(QStringLiteral("%1: no wipe method").arg(label));
        } else {
            FdWipeFile file(fd);
            file.setAfterFlush(m_context.afterFlush);
            PassContext pass;
            pass.progress = progress;
            pass.gate = gate;
            pass.driveMode = false;
            pass.seconds = m_context.seconds ? m_context.seconds : systemSeconds;
            const std::vector<DataExtent> extents = DataExtentsOf(fd, size);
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
    if (result.status == PassStatus::Stopped) {
        m_bStopped = true;
        return false;
    }
    if (!result.done()) {
        message(skarvel::FormatResString(res::IDS_OVERWRITE_FAILED, {result.error}));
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
    const QString chosen = withoutFinalSlash(path);
    if (const QString why = refusalOf(native(nameOf(chosen)), chosen); !why.isEmpty()) {
        keep(chosen, why);
        return true;
    }
    return wipeChosen(path, false);
}

bool FileWiper::WipeFolder(const QString& folder) {
    return wipeChosen(folder, true);
}

bool FileWiper::wipeChosen(const QString& path, bool folder) {
    const QString chosen = withoutFinalSlash(path);
    const std::optional<WalkFolder> parent = WalkFolder::Open(folderOf(chosen));
    if (!parent) {
        if (vanished(chosen))
            return true;
        message(skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {chosen}));
        return false;
    }
    const QByteArray name = native(nameOf(chosen));
    return folder ? wipeFolderAt(*parent, name, chosen, chosenId(path), std::nullopt)
                  : wipeEntry(*parent, name, chosen, chosenId(path), std::nullopt);
}

std::optional<EntryId> FileWiper::chosenId(const QString& path) const {
    if (!m_context.boundary)
        return std::nullopt;
    const std::optional<std::pair<dev_t, ino_t>> chosen = m_context.boundary->Chosen(path);
    if (!chosen)
        return std::nullopt;
    return EntryId{chosen->first, chosen->second};
}

void FileWiper::keepReplaced(const QString& path) {
    keep(path, skarvel::FormatResString(res::IDS_KEPT_REPLACED, {path}));
}

void FileWiper::noteMoved(const WalkFolder& folder) {
    if (!m_movedFolders.insert({folder.id().device, folder.id().inode}).second)
        return;
    keep(folder.path(), skarvel::FormatResString(res::IDS_KEPT_FOLDER_MOVED, {folder.path()}));
}

void FileWiper::keepForItsFate(const QString& path, const WalkFolder& folder, const EntryFate& fate,
                               bool emptied) {
    switch (fate.kind) {
        case EntryFate::Kind::AtItsName:
            return;
        case EntryFate::Kind::NameAdded:
            keep(path, skarvel::FormatResString(
                           emptied ? res::IDS_KEPT_NAME_ADDED_EMPTIED : res::IDS_KEPT_NAME_ADDED,
                           {path}));
            return;
        case EntryFate::Kind::Renamed:
            keep(path, skarvel::FormatResString(
                           emptied ? res::IDS_KEPT_RENAMED_EMPTIED : res::IDS_KEPT_RENAMED,
                           {path, joinPath(folder.path(), QFile::decodeName(fate.newName))}));
            return;
        case EntryFate::Kind::MovedAway:
            keep(path, skarvel::FormatResString(
                           emptied ? res::IDS_KEPT_MOVED_AWAY_EMPTIED : res::IDS_KEPT_MOVED_AWAY,
                           {path}));
            return;
        case EntryFate::Kind::Removed:
            keep(path, skarvel::FormatResString(res::IDS_KEPT_REMOVED_DURING, {path}));
            return;
    }
}

QString FileWiper::unchangeableReason(int fd, const QString& path) const {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0)
        return skarvel::FormatResString(
            res::IDS_KEPT_UNCHANGEABLE,
            {path,
             skarvel::LoadResString((flags & FS_IMMUTABLE_FL) != 0 ? res::IDS_MARK_IMMUTABLE
                                                                   : res::IDS_MARK_APPEND_ONLY)});
    if (m_context.fileSystem.compare(QLatin1String(kNtfsFileSystem), Qt::CaseInsensitive) == 0) {
        // ntfs-3g tells the file's NTFS attributes, little-endian, in this attribute.
        std::array<std::uint8_t, 4> attributes{};
        if (::fgetxattr(fd, kNtfsAttributes, attributes.data(), attributes.size()) ==
                static_cast<ssize_t>(attributes.size()) &&
            (platform::LeReader(attributes).u32(0).value_or(0) & kNtfsCompressed) != 0)
            return skarvel::FormatResString(res::IDS_KEPT_COMPRESSED, {path});
    }
    return {};
}

bool FileWiper::keptWhereItLies(const WalkFolder& folder, const QByteArray& name, EntryId id,
                                const QString& path) {
    const platform::FileHandle look(folder.OpenEntry(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC, id));
    if (look.get() < 0)
        return false;  // what cannot be opened is told of when it is opened for the wipe
    const QString why = unchangeableReason(look.get(), path);
    if (why.isEmpty())
        return false;
    keep(path, why);
    return true;
}

QString FileWiper::heldElsewhere(int fd, const QString& path, bool overwritten) const {
    if (!m_context.otherHolder)
        return {};
    const std::optional<OtherHolder> holder = m_context.otherHolder(fd);
    if (!holder)
        return {};
    if (holder->pid != 0)
        return skarvel::FormatResString(
            overwritten ? res::IDS_KEPT_OPENED_DURING : res::IDS_KEPT_OPEN_ELSEWHERE,
            {path, holder->program, holder->pid});
    const QString use =
        !holder->use.isEmpty() ? holder->use : skarvel::LoadResString(res::IDS_OPEN_NOBODY_NAMED);
    return skarvel::FormatResString(
        overwritten ? res::IDS_KEPT_IN_USE_OVERWRITTEN : res::IDS_KEPT_IN_USE, {path, use});
}

bool FileWiper::wipeEntry(const WalkFolder& folder, const QByteArray& name, const QString& path,
                          std::optional<EntryId> expected, std::optional<dev_t> parentDevice) {
    const std::optional<WipeItem> item = LookUpWipeItem(folder.fd(), name.constData());
    if (!item)
        return true;  // gone
    const EntryId id{item->device, item->inode};
    if (expected && id != *expected) {
        keepReplaced(path);
        return true;
    }
    // Left alone before anything is changed, its rights included.
    if (refuse(path, *item, parentDevice))
        return true;
    const bool regular = S_ISREG(item->mode);
    if (regular && keptWhereItLies(folder, name, id, path))
        return true;
    if (!prepareAt(folder, name, id)) {
        if (!folder.Holds(name, id))
            return true;
        message(skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {path}));
        return false;
    }

    // Only a regular file has data of its own; a link or any other entry is deleted itself.
    platform::FileHandle data(-1);
    std::uint64_t size = 0;
    nlink_t links = 1;
    if (regular) {
        data = platform::FileHandle(folder.OpenEntry(name, kWipeOpenFlags, id));
        struct stat info {};
        if (data.get() < 0 || ::fstat(data.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            const int code = data.get() < 0 ? lastErrorCode() : EINVAL;
            if (code == ESTALE) {
                keepReplaced(path);
                return true;
            }
            message(Win32ErrorMessage(QStringLiteral("File create failed\n%1\n").arg(path),
                                      static_cast<std::uint32_t>(code)));
            return false;
        }
        size = static_cast<std::uint64_t>(info.st_size);
        links = info.st_nlink;
        // What another process holding the file writes after the overwrite would stay on the
        // volume once the file is deleted.
        if (const QString why = heldElsewhere(data.get(), path, false); !why.isEmpty()) {
            keep(path, why);
            return true;
        }
        std::vector<StreamRecord> streams;
        if (ListAlternateStreams(path, m_context.fileSystem, streams) != StreamListing::Listed) {
            // Deleting it would leave streams nobody overwrote: it is kept, and nothing of it
            // is changed.
            keep(path, skarvel::FormatResString(res::IDS_KEPT_STREAMS_UNREACHABLE, {path}));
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
                 skarvel::FormatResString(res::IDS_KEPT_STREAMS_AS_ATTRIBUTES,
                                          {path, attributeStreams.join(QStringLiteral(", "))}));
            return true;
        }
        if (m_context.beforePasses)
            m_context.beforePasses(path);
        switch (overwriteWatched({folder, name, id, links}, path, data.get(), size, streams)) {
            case Overwrite::Failed:
                return false;
            case Overwrite::Kept:
                return true;
            case Overwrite::Done:
                break;
        }
    }
    // The file is closed before its names change: a FUSE daemon that still counts it open when
    // it is deleted would keep it under a hidden name of its own.
    if (!data.close()) {
        message(skarvel::FormatResString(res::IDS_OVERWRITE_FAILED,
                                         {path + QStringLiteral(": ") + qt_error_string(errno)}));
        return false;
    }
    QByteArray current = name;
    if (!m_context.isFat) {
        current = scrambleAt(folder, current, id);
        current = tempNameAt(folder, current, id);
    }
    // Emptied off FAT; on FAT deleted under its own name with its content overwritten. Another
    // program may have renamed it or given it a further name since: nothing is deleted then.
    const bool emptied = !m_context.isFat;
    if (regular) {
        const EntryFate fate = FateOf(folder, current, id, links, -1);
        if (fate.kind != EntryFate::Kind::AtItsName) {
            keepForItsFate(path, folder, fate, emptied);
            return true;
        }
    }
    if (!folder.RemoveEntry(current, id, false)) {
        const int code = lastErrorCode();
        if (code == ESTALE) {
            const EntryFate fate = regular ? FateOf(folder, current, id, links, -1) : EntryFate{};
            if (fate.kind == EntryFate::Kind::AtItsName)
                keepReplaced(path);
            else
                keepForItsFate(path, folder, fate, emptied);
            return true;
        }
        message(skarvel::FormatResString(res::IDS_DELETE_FILE_FAILED, {code}));
        return false;
    }
    if (regular && m_context.wipedBytes)
        m_context.wipedBytes(size);
    if (m_context.fileCount > 1) {
        ++m_nFilesDone;
        if (m_context.setCountText)
            m_context.setCountText(skarvel::FormatResString(res::IDS_FILES_DELETED,
                                                            {m_nFilesDone, m_context.fileCount}));
    }
    // Only a path that no longer leads anywhere is said to be gone.
    if (!folder.AtItsPath()) {
        noteMoved(folder);
        return true;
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

bool FileWiper::wipeFolderAt(const WalkFolder& parent, const QByteArray& name,
                             const QString& folder, std::optional<EntryId> expected,
                             std::optional<dev_t> parentDevice) {
    const std::optional<WipeItem> self = LookUpWipeItem(parent.fd(), name.constData());
    if (!self)
        return true;  // gone
    const EntryId id{self->device, self->inode};
    if (expected && id != *expected) {
        keepReplaced(folder);
        return true;
    }
    if (!S_ISDIR(self->mode))
        return wipeEntry(parent, name, folder, id, parentDevice);
    if (refuse(folder, *self, parentDevice))
        return true;
    if (!prepareAt(parent, name, id)) {
        if (!parent.Holds(name, id))
            return true;
        message(skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {folder}));
        return false;
    }
    std::optional<WalkFolder> opened = parent.OpenChild(name, folder, id);
    if (!opened) {
        if (errno == ESTALE) {
            keepReplaced(folder);
            return true;
        }
        if (!parent.Holds(name, id))
            return true;
        const int code = lastErrorCode();
        message(skarvel::FormatResString(
            res::IDS_DELETE_DIRECTORY_FAILED,
            {folder, code, SystemErrorText(static_cast<std::uint32_t>(code))}));
        return false;
    }
    const WalkFolder& here = *opened;

    // Items kept below this folder keep it too, without a word of its own; something that
    // failed inside makes its removal fail, as it always did.
    const qsizetype keptBefore = m_kept.size();
    bool failedInside = false;
    struct Found {
        QByteArray name;
        QString path;
        EntryId id;
    };
    std::vector<Found> files;
    std::vector<Found> folders;
    const int refusedBefore = m_nRefused;
    {
        // A listing of its own: the folder's descriptor keeps its position untouched.
        const int fd = ::openat(here.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
            const std::optional<WipeItem> info = LookUpWipeItem(here.fd(), entry->d_name);
            if (!info)
                continue;  // gone meanwhile
            if (const QString why = refusalOf(entryName, path); !why.isEmpty()) {
                const QString shown = joinPath(folder, readableName(entryName));
                keep(shown, QString(why).replace(path, shown));
                continue;
            }
            if (refuse(path, *info, here.id().device))
                continue;
            const EntryId entryId{info->device, info->inode};
            if (S_ISDIR(info->mode)) {
                folders.push_back({entryName, path, entryId});
            } else if (S_ISREG(info->mode) && keptWhereItLies(here, entryName, entryId, path)) {
                continue;
            } else if (prepareAt(here, entryName, entryId)) {
                files.push_back({entryName, path, entryId});
            } else if (here.Holds(entryName, entryId)) {
                message(skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {path}));
                failedInside = true;
            }
        }
        if (dir != nullptr)
            ::closedir(dir);
    }

    for (const Found& file : files) {
        if (!continueWipe() || !wipeEntry(here, file.name, file.path, file.id, here.id().device))
            return false;
    }
    for (const Found& subfolder : folders) {
        if (!continueWipe())
            return false;
        // A failed subfolder told the user why; this folder's removal then fails in turn.
        if (!wipeFolderAt(here, subfolder.name, subfolder.path, subfolder.id, here.id().device))
            failedInside = true;
        if (m_bStopped)
            return false;
    }
    // What was kept or left alone inside was named: the folder that holds it stays, and is not
    // reported; something that failed inside makes its removal fail, as it always did.
    if (!failedInside && (m_kept.size() > keptBefore || m_nRefused > refusedBefore))
        return true;
    // A folder its path no longer leads to is not removed under that path, nor reported.
    if (!here.AtItsPath()) {
        noteMoved(here);
        return true;
    }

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
        QByteArray current = name;
        // A folder still holding something that could not be wiped keeps its name, so that
        // what is left is found where it was. It is closed before its names change.
        const bool empty = isEmptyFolder(here.fd());
        opened.reset();
        if (!m_context.isFat && empty) {
            current = scrambleAt(parent, current, id);
            current = tempNameAt(parent, current, id);
        }
        removed = parent.RemoveEntry(current, id, true);
        if (!removed) {
            const int code = lastErrorCode();
            if (code == ESTALE) {
                keep(folder, skarvel::FormatResString(res::IDS_FOLDER_MOVED_AFTER_WIPE, {folder}));
                return true;
            }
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
    const std::optional<EntryInFolder> entry = entryAt(withoutFinalSlash(path));
    return entry && prepareAt(entry->folder, entry->name, entry->id);
}

bool FileWiper::prepareAt(const WalkFolder& folder, const QByteArray& name, EntryId id) {
    struct stat info {};
    if (::fstatat(folder.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        EntryId{info.st_dev, info.st_ino} != id)
        return false;
    // Deleting and renaming change the folder that holds the entry: it and its volume must be
    // writable.
    struct statvfs volume {};
    if (::fstatvfs(folder.fd(), &volume) != 0 || (volume.f_flag & ST_RDONLY) != 0)
        return false;
    if (::faccessat(folder.fd(), ".", W_OK | X_OK, 0) != 0)
        return false;
    // The owner, or a process that may act for every owner, may change the entry's rights.
    if (info.st_uid != ::geteuid() && ::geteuid() != 0) {
        message(Win32ErrorMessage(QStringLiteral("Error in SetFileSecurity\n"), EPERM));
        return false;
    }
    if (S_ISLNK(info.st_mode))
        return true;  // a link's own rights are never used
    const mode_t wanted = S_ISDIR(info.st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR);
    if ((info.st_mode & wanted) == wanted)
        return true;
    // Changed through a handle on the entry itself, so that a link put in its place meanwhile
    // is not followed.
    const platform::FileHandle handle(folder.OpenEntry(name, O_PATH | O_CLOEXEC, id));
    if (handle.get() < 0)
        return false;
    const QByteArray byHandle = "/proc/self/fd/" + QByteArray::number(handle.get());
    if (::chmod(byHandle.constData(), (info.st_mode & 07777) | wanted) != 0)
        return false;
    struct stat now {};
    return ::fstat(handle.get(), &now) == 0 && (now.st_mode & S_IWUSR) != 0;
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
    return PrepareForDelete(path);
}

QByteArray FileWiper::scrambleAt(const WalkFolder& folder, const QByteArray& name, EntryId id) {
    const QString shownName = QFile::decodeName(name);
    const qsizetype dot = shownName.lastIndexOf(QLatin1Char('.'));
    QByteArray current = name;
    for (int rename = 0; rename < kScrambleRenames; ++rename) {
        QString newName;
        if (rename == 0) {
            for (qsizetype i = 0; i < shownName.size(); ++i)
                newName += i == dot ? QChar(u'.') : randomCapital();
        } else {
            for (int i = 0; i < 12; ++i)
                newName += i == 8 ? QChar(u'.') : randomCapital();
        }
        const QByteArray target = native(newName);
        if (!folder.RenameEntry(current, target, id)) {
            const int code = lastErrorCode();
            // Renamed or moved by another program: what became of it is told once it is looked
            // at before the delete.
            if (code == ESTALE)
                return current;
            message(skarvel::FormatResString(
                res::IDS_RENAME_ERROR, {code, joinPath(folder.path(), QFile::decodeName(current)),
                                        joinPath(folder.path(), newName)}));
            return current;
        }
        current = target;
    }
    return current;
}

QByteArray FileWiper::tempNameAt(const WalkFolder& folder, const QByteArray& name, EntryId id) {
    const QByteArray target = native(MakeTempName(m_nTempCounter));
    if (!folder.RenameEntry(name, target, id))
        return name;
    m_nTempCounter = NextTempCounter(m_nTempCounter);
    return target;
}

QString FileWiper::ScrambleName(const QString& path, bool folder) {
    const std::optional<EntryInFolder> entry = entryAt(path);
    if (!entry)
        return path;
    // A file's data and size are gone before its first rename.
    const std::optional<struct stat> info = lookUp(path);
    if (!folder && info && S_ISREG(info->st_mode)) {
        const platform::FileHandle data(
            entry->folder.OpenEntry(entry->name, kWipeOpenFlags | O_TRUNC, entry->id));
        if (data.get() < 0)
            return path;
    }
    return joinPath(folderOf(path),
                    QFile::decodeName(scrambleAt(entry->folder, entry->name, entry->id)));
}

QString FileWiper::RenameToTempName(const QString& path) {
    const std::optional<EntryInFolder> entry = entryAt(path);
    if (!entry)
        return path;
    return joinPath(folderOf(path),
                    QFile::decodeName(tempNameAt(entry->folder, entry->name, entry->id)));
}

bool FileWiper::DeleteWipedFile(const QString& path) {
    // Through the folder that holds it, as the entry found there: a folder on the way replaced
    // by a link leads nowhere else.
    const std::optional<EntryInFolder> entry = entryAt(path);
    if (entry && entry->folder.RemoveEntry(entry->name, entry->id, false))
        return true;
    const int code = lastErrorCode();
    message(skarvel::FormatResString(res::IDS_DELETE_FILE_FAILED, {code}));
    return false;
}
