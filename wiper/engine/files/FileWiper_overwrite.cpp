// FileWiper: the passes over one regular file and its named streams, watched by the kernel's
// account of who opens the file meanwhile, up to the moment it is emptied.
#include "wiper/engine/files/FileWiper.h"

#include <QFile>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/devices/WriteLease.h"
#include "wiper/engine/ShowWin32Error.h"
#include "wiper/engine/files/LeaseGate.h"
#include "wiper/engine/files/PathParts.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// A stream is opened as the file is: for writing, never through a link, never waiting.
constexpr int kStreamOpenFlags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// Rounds of the passes over a file that another program opened while it was overwritten: the
// first, and two more before the file is kept.
constexpr int kOverwriteRounds = 3;

}  // namespace

FileWiper::Overwrite FileWiper::passesOnce(const WatchedFile& file, const QString& path, int fd,
                                           std::uint64_t size,
                                           const std::vector<StreamRecord>& streams,
                                           WipeProgress* progress, LeaseGate& gate) {
    if (!wipeStep(fd, size, path, progress, &gate))
        return Overwrite::Failed;
    for (const StreamRecord& stream : streams) {
        const QString label = path + stream.name;
        // The stream opens as a name of its own in the same folder.
        platform::FileHandle part(::openat(file.folder.fd(),
                                           (file.name + QFile::encodeName(stream.name)).constData(),
                                           kStreamOpenFlags));
        struct stat partInfo {};
        if (part.get() < 0 || ::fstat(part.get(), &partInfo) != 0 || !S_ISREG(partInfo.st_mode)) {
            const int code = part.get() < 0 ? errno : EINVAL;
            message(Win32ErrorMessage(QStringLiteral("File create failed\n%1\n").arg(label),
                                      static_cast<std::uint32_t>(code)));
            return Overwrite::Failed;
        }
        // A stream is its file's inode: another file under the name since is not wiped.
        if (EntryId{partInfo.st_dev, partInfo.st_ino} != file.id) {
            keepReplaced(path);
            return Overwrite::Kept;
        }
        // Where the stream is an inode of its own to the kernel, its opens are watched too.
        platform::WriteLease lease(part.get());
        gate.Watch(lease);
        const bool written = wipeStep(part.get(), stream.size, label, nullptr, &gate);
        gate.Forget(lease);
        lease.Release();
        if (!written)
            return Overwrite::Failed;
        if (!part.close()) {
            message(
                skarvel::FormatResString(res::IDS_OVERWRITE_FAILED,
                                         {label + QStringLiteral(": ") + qt_error_string(errno)}));
            return Overwrite::Failed;
        }
    }
    return Overwrite::Done;
}

FileWiper::Overwrite FileWiper::overwriteWatched(const WatchedFile& file, const QString& path,
                                                 int fd, std::uint64_t size,
                                                 const std::vector<StreamRecord>& streams) {
    for (int round = 1; round <= kOverwriteRounds; ++round) {
        // Held from before the first block: broken means another program opened the file.
        platform::WriteLease lease(fd);
        if (round == 1 && lease.start() == platform::WriteLease::Start::Unavailable) {
            keep(path, skarvel::FormatResString(
                           res::IDS_KEPT_NO_LEASE,
                           {path, SystemErrorText(static_cast<std::uint32_t>(lease.error()))}));
            return Overwrite::Kept;
        }
        LeaseGate gate(m_context.gate);
        gate.Watch(lease);
        // Only the first round moves the bar: its range holds one round of every file.
        const Overwrite passes = passesOnce(file, path, fd, size, streams,
                                            round == 1 ? m_context.progress : nullptr, gate);
        if (passes != Overwrite::Done) {
            if (passes == Overwrite::Failed && m_bStopped)
                m_strStoppedIn = path;
            return passes;
        }
        // Looked at a last time as it is let go of.
        gate.Forget(lease);
        const bool seenAlone = gate.Unbroken();
        lease.Release();

        // A program that opened the file while it was overwritten may write again once it is
        // deleted: looked at again before anything of its name goes.
        if (const QString why = heldElsewhere(fd, path, true); !why.isEmpty()) {
            keep(path, why);
            return Overwrite::Kept;
        }
        // Written to meanwhile by a program that has let go of it: what it added lies beyond
        // what the passes covered.
        struct stat after {};
        if (::fstat(fd, &after) != 0 || static_cast<std::uint64_t>(after.st_size) != size) {
            keep(path, skarvel::FormatResString(res::IDS_KEPT_SIZE_CHANGED, {path}));
            return Overwrite::Kept;
        }
        // Opened by another program during the round, and let go of since: what it wrote may lie
        // anywhere in the file, so the file is overwritten again.
        if (!seenAlone)
            continue;

        // Held again from here to the moment the file is emptied.
        platform::WriteLease closing(fd);
        if (closing.start() != platform::WriteLease::Start::Held)
            continue;
        // A name added or changed meanwhile: nothing is emptied under a name the user did not
        // choose.
        if (const EntryFate fate = FateOf(file.folder, file.name, file.id, file.links, fd);
            fate.kind != EntryFate::Kind::AtItsName) {
            keepForItsFate(path, file.folder, fate, false);
            return Overwrite::Kept;
        }
        if (!closing.Intact())
            continue;
        // On FAT the file keeps its size until it is deleted under its own name; elsewhere the
        // data and size the name showed are gone before its first rename.
        if (m_context.isFat)
            return Overwrite::Done;
        if (::ftruncate(fd, 0) != 0) {
            message(skarvel::FormatResString(
                res::IDS_OVERWRITE_FAILED, {path + QStringLiteral(": ") + qt_error_string(errno)}));
            return Overwrite::Failed;
        }
        // A name given between the look and the truncate holds the emptied file.
        if (const EntryFate fate = FateOf(file.folder, file.name, file.id, file.links, fd);
            fate.kind != EntryFate::Kind::AtItsName) {
            keepForItsFate(path, file.folder, fate, true);
            return Overwrite::Kept;
        }
        return Overwrite::Done;
    }
    keep(path,
         skarvel::FormatResString(res::IDS_KEPT_OPENED_EVERY_ROUND, {path, kOverwriteRounds}));
    return Overwrite::Kept;
}
