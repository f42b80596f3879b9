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
    if (error == 0)
        return {};
    return QStringLiteral(" (%1)").arg(platform::systemErrorText(error));
}

QString doubtText(const platform::InUseDoubt& doubt) {
    using What = platform::InUseDoubt::What;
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
    return {};
}

}  // namespace

QString MediumUsersText(const QString& subject, const std::vector<platform::MediumUser>& users) {
    using Kind = platform::MediumUser::Kind;
    QStringList by;
    QStringList facts;
    QStringList doubts;
    for (const platform::MediumUser& user : users) {
        const QString source = fromStd(user.source);
        switch (user.kind) {
            case Kind::Process:
                by << skarvel::FormatResString(
                    user.use == platform::MediumUser::Use::Mapped ? res::IDS_USE_PROCESS_MAPPED
                                                                  : res::IDS_USE_PROCESS,
                    {fromStd(user.process.name), static_cast<long long>(user.process.pid)});
                break;
            case Kind::Holder:
                by << source;
                break;
            case Kind::Swap:
                facts << skarvel::FormatResString(res::IDS_USE_SWAP, {source});
                break;
            case Kind::Mount: {
                // A FUSE daemon may name itself or a relative path as the source.
                const QString what = source.startsWith(QLatin1Char('/'))
                                         ? source
                                         : skarvel::LoadResString(res::IDS_USE_A_VOLUME_OF_IT);
                const QString where = fromStd(user.mountPoint);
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
            case Kind::Doubt:
                doubts << doubtText(user.doubt);
                break;
        }
    }
    const QString semicolon = QStringLiteral("; ");
    if (!by.isEmpty())
        return skarvel::FormatResString(
            res::IDS_USE_IN_USE_BY,
            {subject, (QStringList(by.join(QStringLiteral(", "))) + facts).join(semicolon)});
    if (!facts.isEmpty())
        return skarvel::FormatResString(res::IDS_USE_IN_USE, {subject, facts.join(semicolon)});
    if (!doubts.isEmpty())
        return skarvel::FormatResString(res::IDS_USE_CANNOT_TELL,
                                        {subject, doubts.join(semicolon)});
    return {};
}

QString FileUsersText(const std::vector<platform::MediumUser>& users) {
    return MediumUsersText(skarvel::LoadResString(res::IDS_USE_THE_FILE), users);
}

QString VolumeInUseText(const QString& mountPoint) {
    const platform::VolumeUse use = platform::VolumeLock::UsersOf(mountPoint);
    switch (use.look) {
        case platform::VolumeUse::Look::NoPath:
            return QStringLiteral("%1: %2").arg(use.mountPoint, use.detail);
        case platform::VolumeUse::Look::NotMounted:
            return skarvel::FormatResString(res::IDS_USE_NOT_MOUNTED, {use.mountPoint});
        case platform::VolumeUse::Look::SourceUnknown:
            return skarvel::FormatResString(res::IDS_USE_SOURCE_UNKNOWN, {use.mountPoint});
        case platform::VolumeUse::Look::Done:
            break;
    }
    const QString inUse = MediumUsersText(fromStd(use.source), use.users);
    return inUse.isEmpty() ? QString() : inUse + QLatin1Char('.');
}

QString VolumeLockErrorText(const platform::VolumeLock& lock) {
    if (lock.RefusingUsers().empty())
        return lock.Error();
    return skarvel::FormatResString(
        res::IDS_LOCK_IN_USE,
        {MediumUsersText(fromStd(lock.RefusedSource()), lock.RefusingUsers())});
}
