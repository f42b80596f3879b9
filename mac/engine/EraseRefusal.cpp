/*
 * Decides whether a medium may be erased and words the answer. eraseRefusal checks in stages and
 * stops at the first that refuses. It first looks for a device number, then reads a fresh
 * catalogue. It next runs the read-mode access rules, then looks for the medium's users, and only
 * when there are none runs the write-mode rules. eraseRefusalText turns the filled fields into one
 * line. It checks notListed first, then access when there are no users. Otherwise it groups the
 * users into processes and holders, mounts and swaps, and doubts.
 */
#include "mac/engine/EraseRefusal.h"

#include "mac/engine/Lang.h"
#include "mac/engine/SystemErrorText.h"
#include "platform/devices/MediumRules.h"

#include <QStringList>

namespace mac {
namespace {

// The platform's refusal (describeRefusal) in the program's language.
QString accessRefusalText(const platform::AccessRefusal& refusal) {
    using Reason = platform::AccessRefusal::Reason;
    // The node is converted once; most refusal reasons name it.
    const QString node = QString::fromStdString(refusal.node);
    switch (refusal.reason) {
        case Reason::None:
            return {};
        case Reason::NotPresent:
            // A device that is not present has no node to name, so it is named by its major and
            // minor numbers, as in 8:32.
            return MacText("no block device %1 is present")
                .arg(QStringLiteral("%1:%2").arg(refusal.major).arg(refusal.minor));
        case Reason::NotAMedium:
            return MacText("%1 is not a storage medium this program opens").arg(node);
        case Reason::OnStartupDisk:
            return MacText("%1 is on the start-up disk").arg(node);
        case Reason::Mounted:
            return MacText("%1 is in use: %2")
                .arg(node, MacText("%1 is mounted on %2")
                               .arg(QString::fromStdString(refusal.mountedNode),
                                    QString::fromStdString(refusal.mountPoint)));
        case Reason::Held:
            return MacText("%1 is in use by %2").arg(node, QString::fromStdString(refusal.holder));
    }
    // Reached only for a reason value outside the cases above; it gives no text.
    return {};
}

// What the look for the medium's users could not read, in the program's language.
QString doubtText(const platform::InUseDoubt& doubt) {
    using What = platform::InUseDoubt::What;
    const QString name = QString::fromStdString(doubt.processName);
    const QString pid = QString::number(doubt.pid);
    const QString path = QString::fromStdString(doubt.path);
    // Converted before the switch even for cases that do not use it.
    const QString error = systemErrorText(doubt.error);
    switch (doubt.what) {
        case What::ProcessList:
            return MacText("the processes of this machine cannot be read (%1)").arg(error);
        case What::ProcessFiles:
            return MacText("the open files of %1 (process %2) cannot be read (%3)")
                .arg(name, pid, error);
        case What::ProcessMappings:
            return MacText("the memory mappings of %1 (process %2) cannot be read (%3)")
                .arg(name, pid, error);
        case What::UnaskedFile:
            return MacText("%1 (process %2) holds a file on %3 (%4), which is not asked what it is")
                .arg(name, pid, path, QString::fromStdString(doubt.fileSystem));
        case What::MountTable:
            return MacText("the mount table of %1 (process %2) cannot be read (%3)")
                .arg(name, pid, error);
        case What::Swaps:
            return MacText("the active swaps cannot be read (%1)").arg(error);
        case What::LoopSilent:
            return MacText(
                       "%1 does not tell which file it reads (its file system does not "
                       "answer)")
                .arg(path);
        case What::LoopUnreadable:
            return MacText("%1 does not tell which file it reads (%2)").arg(path, error);
        case What::DeviceNode:
            return MacText("%1 cannot be opened to try it for exclusive use (%2)").arg(path, error);
        case What::Lease:
            return MacText("the system does not tell whether the file is open elsewhere (%1)")
                .arg(error);
    }
    return {};
}

}  // namespace

EraseRefusal eraseRefusal(const GStorageDevice& device, const platform::CatalogueRoots& roots) {
    EraseRefusal refusal;
    const auto& number = device.deviceNumber();
    // Without a device number the medium cannot be found in the catalogue; only its path is
    // reported.
    if (!number) {
        refusal.notListed = device.filePath();
        return refusal;
    }
    // Scanned again here so that the answer reflects the machine now, not when the list was built.
    const std::vector<platform::BlockDevice> catalogue = platform::scanBlockDevices(roots);
    // Gone, no medium, the start-up disk: whoever uses it does not matter.
    refusal.access = platform::accessRefusalReason(catalogue, number->major, number->minor,
                                                   platform::AccessMode::Read);
    // A read-mode refusal ends the check before any search for users.
    if (refusal.access.refused())
        return refusal;
    platform::MediumUseQuery query;
    query.roots = roots;
    // Looked for only after the read check passed, so the users are those of a medium that is
    // present and not on the start-up disk.
    refusal.users = platform::deviceUsers(catalogue, number->major, number->minor, query);
    if (!refusal.users.empty()) {
        // The node is filled in only when there are users, because it is needed only to name the
        // medium in that message. If several entries match, the last one wins.
        for (const platform::BlockDevice& d : catalogue)
            if (d.major == number->major && d.minor == number->minor)
                refusal.node = d.node;
        return refusal;
    }
    // With no users, the write-mode rules are the last check; their result is the whole answer.
    refusal.access = platform::accessRefusalReason(catalogue, number->major, number->minor,
                                                   platform::AccessMode::Write);
    return refusal;
}

QString eraseRefusalText(const EraseRefusal& refusal) {
    // A device missing from the list takes precedence over every other field.
    if (!refusal.notListed.empty())
        return MacText("%1 was not found by the device list")
            .arg(QString::fromStdString(refusal.notListed));
    if (refusal.users.empty())
        return accessRefusalText(refusal.access);
    // The groups: who holds it (processes and holders), mounts and swaps, and doubts about what
    // could not be read.
    QStringList by;
    QStringList mounts;
    QStringList doubts;
    for (const platform::MediumUser& user : refusal.users) {
        const QString source = QString::fromStdString(user.source);
        switch (user.kind) {
            case platform::MediumUser::Kind::Process:
                by << (user.use == platform::MediumUser::Use::Mapped
                           ? MacText("%1 (process %2, mapped in memory)")
                           : MacText("%1 (process %2)"))
                          .arg(QString::fromStdString(user.process.name),
                               QString::number(user.process.pid));
                break;
            case platform::MediumUser::Kind::Swap:
                mounts << MacText("%1 is active swap").arg(source);
                break;
            case platform::MediumUser::Kind::Holder:
                by << source;
                break;
            case platform::MediumUser::Kind::Mount:
                // A FUSE daemon may name itself or a relative path as the source.
                {
                    const QString what =
                        source.startsWith(QLatin1Char('/')) ? source : MacText("a volume of it");
                    const QString where = QString::fromStdString(user.mountPoint);
                    static constexpr const char* kMountedElsewhere =
                        "%1 is mounted on %2 in the mount namespace of process %3 (%4)";
                    // A mount found through another process's namespace names that process; a
                    // namespace process of 0 uses the plain form.
                    mounts << (user.namespaceProcess != 0
                                   ? MacText(kMountedElsewhere)
                                         .arg(what, where, QString::number(user.namespaceProcess),
                                              QString::fromStdString(user.namespaceProcessName))
                                   : MacText("%1 is mounted on %2").arg(what, where));
                }
                break;
            case platform::MediumUser::Kind::Claimed:
                mounts << MacText("%1 is mounted or held by the system").arg(source);
                break;
            case platform::MediumUser::Kind::Doubt:
                doubts << doubtText(user.doubt);
                break;
        }
    }
    const QString node = QString::fromStdString(refusal.node);
    // Doubts are shown only when no definite user was found; any process, holder, mount or swap
    // hides them.
    if (by.isEmpty() && mounts.isEmpty())
        return MacText("cannot tell whether %1 is in use: %2")
            .arg(node, doubts.join(QStringLiteral("; ")));
    // Mounts and swaps only, joined by "; ".
    if (by.isEmpty())
        return MacText("%1 is in use: %2").arg(node, mounts.join(QStringLiteral("; ")));
    // The process and holder names form one part joined by ", ", and each mount is added after it,
    // all joined by "; ". For example: "/dev/sdc is in use by a (process 1), b; /dev/sdc1 is
    // mounted on /m".
    return MacText("%1 is in use by %2")
        .arg(node,
             (QStringList(by.join(QStringLiteral(", "))) + mounts).join(QStringLiteral("; ")));
}

}  // namespace mac
