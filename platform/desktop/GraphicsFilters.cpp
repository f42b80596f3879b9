#include "platform/desktop/GraphicsFilters.h"

#include "platform/desktop/Registry.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace platform {
namespace {

// Enters the child group whose name matches without regard to case, as registry lookups do.
bool enterGroup(QSettings& settings, const QString& name) {
    for (const QString& g : settings.childGroups())
        if (g.compare(name, Qt::CaseInsensitive) == 0) {
            settings.beginGroup(g);
            return true;
        }
    return false;
}

// A string value of the current group. The INI format reads a value with commas as a list;
// its items are joined again.
std::optional<QString> stringValue(QSettings& settings, const QString& name) {
    for (const QString& k : settings.childKeys())
        if (k.compare(name, Qt::CaseInsensitive) == 0) {
            const QVariant v = settings.value(k);
            if (v.typeId() == QMetaType::QStringList)
                return v.toStringList().join(QLatin1Char(','));
            return v.toString();
        }
    return std::nullopt;
}

GraphicsFilterStore*& installed() {
    static GraphicsFilterStore* store = nullptr;
    return store;
}

}  // namespace

QString graphicsFiltersKey(const QString& kind) {
    return QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\Graphics Filters\\") + kind;
}

QString untrustedFileReason(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return QStringLiteral("%1 does not exist").arg(path);
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0)
        return QStringLiteral("%1 cannot be examined").arg(target);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(target);
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(target).arg(st.st_uid);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 may be changed by other users (mode %2)")
            .arg(target)
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

GraphicsFilterRegistration IniGraphicsFilterStore::filters(const QString& kind) {
    GraphicsFilterRegistration out;
    if (!QFileInfo::exists(fileName_))
        return out;
    if (const QString why = untrustedFileReason(fileName_); !why.isEmpty()) {
        out.refusal = QStringLiteral("The graphics filters are not used: %1").arg(why);
        return out;
    }
    QSettings settings(fileName_, QSettings::IniFormat);
    for (const QString& name : registryPathNames(graphicsFiltersKey(kind)))
        if (!enterGroup(settings, name))
            return out;
    for (const QString& subkey : settings.childGroups()) {
        settings.beginGroup(subkey);
        GraphicsFilterKey key;
        key.subkey = subkey;
        key.name = stringValue(settings, QStringLiteral("Name"));
        key.path = stringValue(settings, QStringLiteral("Path"));
        key.extensions = stringValue(settings, QStringLiteral("Extensions"));
        key.extensionsEx = stringValue(settings, QStringLiteral("ExtensionsEx"));
        settings.endGroup();
        out.keys.push_back(std::move(key));
    }
    return out;
}

GraphicsFilterStore& graphicsFilterStore() {
    if (installed() != nullptr)
        return *installed();
    static IniGraphicsFilterStore system(defaultRegistryFile());
    return system;
}

GraphicsFilterStore* setGraphicsFilterStore(GraphicsFilterStore* store) {
    GraphicsFilterStore* previous = installed();
    installed() = store;
    return previous;
}

}  // namespace platform
