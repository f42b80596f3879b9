/*
 * Puts the platform's records of who uses a medium, and of why a volume lock failed, into the
 * resource strings of the program's language. MediumUsersText sorts users into those using it
 * (processes, holders), facts (swap, mounts, claims) and doubts, and chooses one sentence form by
 * the first group that is not empty. LockFactText renders one fact and calls itself for that
 * fact's parts, and LockFailureText joins the resulting sentences. VolumeInUseText first asks
 * VolumeLock::UsersOf and then uses MediumUsersText.
 */
#include "wiper/engine/volumes/MediumUseText.h"

#include <QStringList>

#include "platform/base/SystemErrorText.h"
#include "platform/devices/VolumeLock.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

QString fromStd(const std::string& text) {
    return QString::fromStdString(text);
}

// The system's reason of a doubt, in brackets after it; nothing without one.
QString because(int error) {
    // Error 0 means no reason was recorded; any other number adds " (", the system's text and ")".
    if (error == 0)
        return {};
    return QStringLiteral(" (%1)").arg(platform::systemErrorText(error));
}

// Each kind picks its own string; UnaskedFile and LoopSilent take no reason in brackets, and the
// pid is passed as long long.
QString doubtText(const platform::InUseDoubt& doubt) {
    using What = platform::InUseDoubt::What;
    // Name, pid and path are taken up front; each case uses only those its string needs.
    const QString name = fromStd(doubt.processName);
    const auto pid = static_cast<long long>(doubt.pid);
    const QString path = fromStd(doubt.path);
    switch (doubt.what) {
        case What::ProcessList:
            return skarvel::LoadResString(res::IDS_DOUBT_PROCESS_LIST) + because(doubt.error);
        case What::ProcessFiles:
            return skarvel::FormatResString(res::IDS_DOUBT_PROCESS_FILES, {name, pid}) +
                   because(doubt.error);
        case What::ProcessMappings:
            return skarvel::FormatResString(res::IDS_DOUBT_PROCESS_MAPPINGS, {name, pid}) +
                   because(doubt.error);
        case What::UnaskedFile:
            return skarvel::FormatResString(res::IDS_DOUBT_UNASKED_FILE,
                                            {name, pid, path, fromStd(doubt.fileSystem)});
        case What::MountTable:
            return skarvel::FormatResString(res::IDS_DOUBT_MOUNT_TABLE, {name, pid}) +
                   because(doubt.error);
        case What::Swaps:
            return skarvel::LoadResString(res::IDS_DOUBT_SWAPS) + because(doubt.error);
        case What::LoopSilent:
            return skarvel::FormatResString(res::IDS_DOUBT_LOOP_SILENT, {path});
        case What::LoopUnreadable:
            return skarvel::FormatResString(res::IDS_DOUBT_LOOP_UNREADABLE, {path}) +
                   because(doubt.error);
        case What::DeviceNode:
            return skarvel::FormatResString(res::IDS_DOUBT_DEVICE_NODE, {path}) +
                   because(doubt.error);
        case What::Lease:
            return skarvel::LoadResString(res::IDS_DOUBT_LEASE) + because(doubt.error);
    }
    // A What value that no case names gives an empty text.
    return {};
}

}  // namespace

QString MediumUsersText(const QString& subject, const std::vector<platform::MediumUser>& users) {
    using Kind = platform::MediumUser::Kind;
    // by holds who uses it, facts how it is taken, and doubts why no answer is sure.
    QStringList by;
    QStringList facts;
    QStringList doubts;
    for (const platform::MediumUser& user : users) {
        const QString source = fromStd(user.source);
        switch (user.kind) {
            // A process that maps the medium gets its own wording; both forms show the name and
            // pid.
            case Kind::Process:
                by << skarvel::FormatResString(
                    user.use == platform::MediumUser::Use::Mapped ? res::IDS_USE_PROCESS_MAPPED
                                                                  : res::IDS_USE_PROCESS,
                    {fromStd(user.process.name), static_cast<long long>(user.process.pid)});
                break;
            // A holder is named by its source alone and is listed with the processes.
            case Kind::Holder:
                by << source;
                break;
            case Kind::Swap:
                facts << skarvel::FormatResString(res::IDS_USE_SWAP, {source});
                break;
            // For example, "/dev/loop3p1" is shown as it is, while a source such as "fusefat" is
            // replaced by the resource phrase for a volume of it.
            case Kind::Mount: {
                // A FUSE daemon may name itself or a relative path as the source.
                const QString what = source.startsWith(QLatin1Char('/'))
                                         ? source
                                         : skarvel::LoadResString(res::IDS_USE_A_VOLUME_OF_IT);
                const QString where = fromStd(user.mountPoint);
                // A nonzero namespaceProcess chooses the form that also names that process's
                // number and name.
                facts << (user.namespaceProcess != 0
                              ? skarvel::FormatResString(
                                    res::IDS_USE_MOUNTED_ELSEWHERE,
                                    {what, where, static_cast<long long>(user.namespaceProcess),
                                     fromStd(user.namespaceProcessName)})
                              : skarvel::FormatResString(res::IDS_USE_MOUNTED, {what, where}));
                break;
            }
            case Kind::Claimed:
                facts << skarvel::FormatResString(res::IDS_USE_CLAIMED, {source});
                break;
            // Each doubt becomes one sentence through doubtText.
            case Kind::Doubt:
                doubts << doubtText(user.doubt);
                break;
        }
    }
    const QString semicolon = QStringLiteral("; ");
    // Users win: by = [A, B] with facts = [F] gives "A, B; F" in the in-use-by form, and doubts
    // are then dropped.
    if (!by.isEmpty())
        return skarvel::FormatResString(
            res::IDS_USE_IN_USE_BY,
            {subject, (QStringList(by.join(QStringLiteral(", "))) + facts).join(semicolon)});
    // Facts without users give the plain in-use form.
    if (!facts.isEmpty())
        return skarvel::FormatResString(res::IDS_USE_IN_USE, {subject, facts.join(semicolon)});
    // Doubts count only when nothing is known to use the medium; an empty list gives an empty
    // text.
    if (!doubts.isEmpty())
        return skarvel::FormatResString(res::IDS_USE_CANNOT_TELL,
                                        {subject, doubts.join(semicolon)});
    return {};
}

QString FileUsersText(const std::vector<platform::MediumUser>& users) {
    // The subject is the resource word for the file itself.
    return MediumUsersText(skarvel::LoadResString(res::IDS_USE_THE_FILE), users);
}

// Its parts are listed in its last place.
QString LockFactText(const platform::LockFact& fact) {
    using K = platform::LockFact::Kind;
    // arg(i) gives an empty text past the end of args, so a fact that is short of arguments still
    // formats.
    const QStringList& a = fact.args;
    const auto arg = [&a](qsizetype i) { return i < a.size() ? a[i] : QString(); };
    QStringList partWords;
    // Each part is rendered by this function itself, and the parts are joined with ", ".
    for (const platform::LockFact& part : fact.parts)
        partWords << LockFactText(part);
    const QString parts = partWords.join(QStringLiteral(", "));
    // The cause in the last place: the parts, or else the system's words among the arguments.
    const auto last = [&](qsizetype i) { return fact.parts.empty() ? arg(i) : parts; };
    // Wraps FormatResString so that each case reads as an id plus its arguments.
    const auto format = [](int id, std::initializer_list<platform::FormatArg> args) {
        return skarvel::FormatResString(id, args);
    };
    switch (fact.kind) {
        case K::AlreadyLocked:
            return format(res::IDS_LOCK_ALREADY_LOCKED, {arg(0)});
        case K::SystemError:
            // The one fact not taken from the resources: "<arg 0>: <arg 1>", in the system's own
            // words.
            return QStringLiteral("%1: %2").arg(arg(0), arg(1));
        case K::NotMounted:
            return format(res::IDS_USE_NOT_MOUNTED, {arg(0)});
        case K::DaemonNotFound:
            return format(res::IDS_LOCK_DAEMON_NOT_FOUND, {arg(0)});
        case K::SourceUnknown:
            return format(res::IDS_LOCK_SOURCE_UNKNOWN, {arg(0)});
        case K::NotDeviceOrImage:
            return format(res::IDS_LOCK_NOT_DEVICE_OR_IMAGE, {arg(0)});
        case K::NotWritableDevice:
            return format(res::IDS_LOCK_NOT_WRITABLE_DEVICE, {arg(0)});
        case K::HoldsSystem:
            return format(res::IDS_LOCK_HOLDS_SYSTEM, {arg(0)});
        case K::UnknownHelper:
            return format(res::IDS_LOCK_UNKNOWN_HELPER, {arg(0), arg(1)});
        case K::UnrepeatableHelper:
            return format(res::IDS_LOCK_UNREPEATABLE_HELPER, {arg(0), arg(1)});
        case K::AlsoMounted:
            // AlsoMounted, BusyBy and InUseBySystem put the joined parts second; MountedAtClaim
            // and OpenInClaim show only the parts.
            return format(res::IDS_LOCK_ALSO_MOUNTED, {arg(0), parts});
        case K::Place:
            // Just the place, with no sentence around it.
            return arg(0);
        case K::PlaceInNamespace:
            return format(res::IDS_LOCK_PLACE_IN_NAMESPACE, {arg(0), arg(1), arg(2)});
        case K::InUseLeftMounted:
            // InUseLeftMounted wraps the users' sentence in another string, while InUse below ends
            // it with a full stop instead.
            return format(res::IDS_LOCK_IN_USE,
                          {MediumUsersText(fromStd(fact.source), fact.users)});
        case K::InUse:
            return MediumUsersText(fromStd(fact.source), fact.users) + QLatin1Char('.');
        case K::Busy:
            return format(res::IDS_LOCK_BUSY, {arg(0)});
        case K::BusyBy:
            return format(res::IDS_LOCK_BUSY_BY, {arg(0), parts});
        case K::Process:
            // The pid comes as text; toLongLong gives 0 for text that is not a number.
            return format(res::IDS_USE_PROCESS, {arg(0), arg(1).toLongLong()});
        case K::NotUnmounted:
            // last(1) gives the parts when there are any, and arg(1) otherwise.
            return format(res::IDS_LOCK_NOT_UNMOUNTED, {arg(0), last(1)});
        case K::DaemonDidNotEnd:
            return format(res::IDS_LOCK_DAEMON_DID_NOT_END, {arg(0), arg(1), arg(2)});
        case K::MountedAgain:
            // MountedAgain, SwapClaim and UnnamedClaim load a fixed string with no arguments.
            return skarvel::LoadResString(res::IDS_LOCK_MOUNTED_AGAIN);
        case K::InUseBySystem:
            return format(res::IDS_LOCK_IN_USE_BY_SYSTEM, {arg(0), parts});
        case K::MountedAtClaim:
            return format(res::IDS_LOCK_CLAIM_MOUNTED, {parts});
        case K::SwapClaim:
            return skarvel::LoadResString(res::IDS_LOCK_CLAIM_SWAP);
        case K::HolderClaim:
            return format(res::IDS_LOCK_CLAIM_HOLDER, {arg(0)});
        case K::OpenInClaim:
            return format(res::IDS_LOCK_CLAIM_OPEN_IN, {parts});
        case K::UnnamedClaim:
            return skarvel::LoadResString(res::IDS_LOCK_CLAIM_UNNAMED);
        case K::Changed:
            return format(res::IDS_LOCK_CHANGED, {arg(0)});
        case K::Flocked:
            return format(res::IDS_LOCK_FLOCKED, {arg(0)});
        case K::NotLocked:
            return format(res::IDS_LOCK_NOT_LOCKED, {arg(0)});
        case K::NotInstalled:
            return format(res::IDS_LOCK_NOT_INSTALLED, {arg(0)});
        case K::NoRoomForOutput:
            return format(res::IDS_LOCK_NO_ROOM_FOR_OUTPUT, {arg(0)});
        case K::NotStarted:
            return format(res::IDS_LOCK_NOT_STARTED, {arg(0), arg(1)});
        case K::DidNotFinish:
            return format(res::IDS_LOCK_DID_NOT_FINISH, {arg(0)});
        case K::HelperFailed:
            return format(res::IDS_LOCK_HELPER_FAILED, {arg(0)});
        case K::HelperFailedSaying:
            return format(res::IDS_LOCK_HELPER_FAILED_SAYING, {arg(0), arg(1)});
        case K::NotMountedAgainAt:
            // The cause sits third here, so last(2) is used.
            return format(res::IDS_LOCK_NOT_MOUNTED_AGAIN_AT, {arg(0), arg(1), last(2)});
        case K::NotMountedAgain:
            return format(res::IDS_LOCK_NOT_MOUNTED_AGAIN, {arg(0), last(1)});
        case K::NoMounterFor:
            return format(res::IDS_LOCK_NO_MOUNTER_FOR, {arg(0), arg(1), arg(2)});
        case K::NoMounterNone:
            return format(res::IDS_LOCK_NO_MOUNTER_NONE, {arg(0), arg(1)});
        case K::NotMountedAgainPlain:
            return format(res::IDS_LOCK_NOT_MOUNTED_AGAIN_PLAIN, {arg(0), arg(1)});
        case K::NotFlushed:
            return format(res::IDS_LOCK_NOT_FLUSHED, {arg(0), arg(1)});
        case K::NotClosed:
            return format(res::IDS_LOCK_NOT_CLOSED, {arg(0), arg(1)});
    }
    // A kind that no case names gives an empty text.
    return {};
}

QString VolumeInUseText(const QString& mountPoint) {
    // Only a look that ends in Done goes on to list users.
    const platform::VolumeUse use = platform::VolumeLock::UsersOf(mountPoint);
    switch (use.look) {
        case platform::VolumeUse::Look::NoPath:
            // NoPath: the mount point and the platform's detail, with no resource string.
            return QStringLiteral("%1: %2").arg(use.mountPoint, use.detail);
        case platform::VolumeUse::Look::NotMounted:
            return skarvel::FormatResString(res::IDS_USE_NOT_MOUNTED, {use.mountPoint});
        case platform::VolumeUse::Look::SourceUnknown:
            return skarvel::FormatResString(res::IDS_USE_SOURCE_UNKNOWN, {use.mountPoint});
        case platform::VolumeUse::Look::Done:
            break;
    }
    const QString inUse = MediumUsersText(fromStd(use.source), use.users);
    // The full stop is added only to a non-empty answer, so an empty result still means nothing
    // else uses the medium.
    return inUse.isEmpty() ? QString() : inUse + QLatin1Char('.');
}

QString LockFailureText(const std::vector<platform::LockFact>& facts) {
    QStringList sentences;
    for (const platform::LockFact& fact : facts)
        sentences << LockFactText(fact);
    // The sentences are joined with single spaces; no facts give an empty text.
    return sentences.join(QLatin1Char(' '));
}

QString VolumeLockErrorText(const platform::VolumeLock& lock) {
    // The lock's failure facts, in the program's words.
    return LockFailureText(lock.Failure());
}
