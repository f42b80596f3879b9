#include "platform/desktop/IniGraphicsFilterStore.h"

#include "platform/desktop/IniNames.h"
#include "platform/desktop/Registry.h"

#include <QFileInfo>
#include <QSettings>

namespace platform {
namespace {

// Enters the child group whose name matches without regard to case, as registry lookups do.
bool enterGroup(QSettings& settings, const QString& name) {
    const std::optional<QString> group = storedSpelling(settings.childGroups(), name);
    if (group)
        settings.beginGroup(*group);
    return group.has_value();
}

// A string value of the current group. The INI format reads a value with commas as a list;
// its items are joined again.
std::optional<QString> stringValue(QSettings& settings, const QString& name) {
    const std::optional<QString> key = storedSpelling(settings.childKeys(), name);
    if (!key)
        return std::nullopt;
    const QVariant v = settings.value(*key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

}  // namespace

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

}  // namespace platform
