#include "mac/engine/EraseRefusal.h"

#include "mac/engine/Lang.h"
#include "platform/devices/MediumRules.h"

#include <QStringList>

namespace mac {
namespace {

// The platform's refusal (describeRefusal) in the program's language.
QString accessRefusalText(const platform::AccessRefusal& refusal) {
    using Reason = platform::AccessRefusal::Reason;
    const QString node = QString::fromStdString(refusal.node);
    switch (refusal.reason) {
        case Reason::None:
            return {};
        case Reason::NotPresent:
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
    return {};
}

}  // namespace

EraseRefusal eraseRefusal(const GStorageDevice& device, const platform::CatalogueRoots& roots) {
    EraseRefusal refusal;
    const auto& number = device.deviceNumber();
    if (!number) {
        refusal.notListed = device.filePath();
        return refusal;
    }
    const std::vector<platform::BlockDevice> catalogue = platform::scanBlockDevices(roots);
    // Gone, no medium, the start-up disk: whoever uses it does not matter.
    refusal.access = platform::accessRefusalReason(catalogue, number->major, number->minor,
                                                   platform::AccessMode::Read);
    if (refusal.access.refused())
        return refusal;
    platform::MediumUseQuery query;
    query.roots = roots;
    refusal.users = platform::deviceUsers(catalogue, number->major, number->minor, query);
    if (!refusal.users.empty()) {
        for (const platform::BlockDevice& d : catalogue)
            if (d.major == number->major && d.minor == number->minor)
                refusal.node = d.node;
        return refusal;
    }
    refusal.access = platform::accessRefusalReason(catalogue, number->major, number->minor,
                                                   platform::AccessMode::Write);
    return refusal;
}

QString eraseRefusalText(const EraseRefusal& refusal) {
    if (!refusal.notListed.empty())
        return MacText("%1 was not found by the device list")
            .arg(QString::fromStdString(refusal.notListed));
    if (refusal.users.empty())
        return accessRefusalText(refusal.access);
    QStringList by;
    QStringList mounts;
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
                    mounts << (user.namespaceProcess != 0
                                   ? MacText(kMountedElsewhere)
                                         .arg(what, where, QString::number(user.namespaceProcess),
                                              QString::fromStdString(user.namespaceProcessName))
                                   : MacText("%1 is mounted on %2").arg(what, where));
                }
                break;
        }
    }
    const QString node = QString::fromStdString(refusal.node);
    if (by.isEmpty())
        return MacText("%1 is in use: %2").arg(node, mounts.join(QStringLiteral("; ")));
    return MacText("%1 is in use by %2")
        .arg(node,
             (QStringList(by.join(QStringLiteral(", "))) + mounts).join(QStringLiteral("; ")));
}

}  // namespace mac
