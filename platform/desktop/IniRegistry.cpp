/*
 * Implements the registry over an INI file through QSettings: a backslash key path becomes a
 * slash-separated group path and each value is a key inside that group. Every public call opens
 * its own QSettings on the file, resolves the caller's names case-insensitively against what is
 * stored (resolveKey, resolveValue), then reads or changes entries; writing calls end with commit,
 * which syncs and turns the QSettings status into lastError_. Deletes save and restore the
 * same-named value or subkey, because QSettings removes both at one path together.
 */
#include "platform/desktop/IniRegistry.h"

#include "platform/desktop/IniNames.h"

#include <QSettings>
#include <memory>

namespace platform {
namespace {

// The key as the store spells it: each name replaced by the spelling already stored. With
// create, names not yet stored keep the caller's spelling; without, a missing name gives nothing.
std::optional<QString> resolveKey(QSettings& settings, const QStringList& names, bool create) {
    // Example: with group Software/Maker stored, names {software, maker, New} and create give
    // "Software/Maker/New"; once a name is missing no deeper name is looked up, since nothing can
    // be stored below it.
    QStringList resolved;
    bool missing = false;
    for (const QString& name : names) {
        std::optional<QString> found;
        if (!missing) {
            // childGroups lists children of the current group, so the group for the names resolved
            // so far is opened and closed around the lookup; at the first level the top groups are
            // read directly.
            const QString parent = resolved.join(QLatin1Char('/'));
            if (!parent.isEmpty())
                settings.beginGroup(parent);
            found = storedSpelling(settings.childGroups(), name);
            if (!parent.isEmpty())
                settings.endGroup();
        }
        if (!found) {
            if (!create)
                return std::nullopt;
            missing = true;
            found = name;
        }
        resolved << *found;
    }
    return resolved.join(QLatin1Char('/'));
}

// An empty key is the top level, where value names are read without opening a group.
std::optional<QString> resolveValue(QSettings& settings, const QString& key, const QString& name) {
    if (!key.isEmpty())
        settings.beginGroup(key);
    auto found = storedSpelling(settings.childKeys(), name);
    if (!key.isEmpty())
        settings.endGroup();
    return found;
}

// The INI store removes a value and a subkey of the same name together; these remove one and
// put the other back.
void removeSubkeyOnly(QSettings& settings, const QString& path) {
    // The value is read before remove, since remove drops it along with the group at the same
    // path; it is put back only if it existed.
    const QVariant sameNamedValue = settings.value(path);
    const bool hadValue = settings.contains(path);
    settings.remove(path);
    if (hadValue)
        settings.setValue(path, sameNamedValue);
}

void removeValueOnly(QSettings& settings, const QString& path) {
    settings.beginGroup(path);
    // Every key below the path is collected with its full path before the remove and written back
    // after, so only the entry at path itself is gone.
    QList<std::pair<QString, QVariant>> below;
    for (const QString& k : settings.allKeys())
        below.append({path + QLatin1Char('/') + k, settings.value(k)});
    settings.endGroup();
    settings.remove(path);
    for (const auto& [k, v] : below)
        settings.setValue(k, v);
}

// An empty key is the top level, so the name alone is the path, with no leading slash.
QString join(const QString& key, const QString& name) {
    return key.isEmpty() ? name : key + QLatin1Char('/') + name;
}

}  // namespace

IniRegistry::IniRegistry(QString fileName) : fileName_(std::move(fileName)) {}

bool IniRegistry::commit(QSettings& settings) {
    // An unwritable file is reported as access denied before sync is tried.
    if (!settings.isWritable()) {
        lastError_ = QStringLiteral("Access is denied: %1").arg(fileName_);
        return false;
    }
    settings.sync();
    // Any status but NoError after sync fails the call: AccessError as access denied, any other
    // status as a damaged file.
    if (settings.status() == QSettings::NoError)
        return true;
    lastError_ = settings.status() == QSettings::AccessError
                     ? QStringLiteral("Access is denied: %1").arg(fileName_)
                     : QStringLiteral("The registry file is damaged: %1").arg(fileName_);
    return false;
}

bool IniRegistry::keyExists(const QString& key) {
    QSettings settings(fileName_, QSettings::IniFormat);
    return resolveKey(settings, registryPathNames(key), false).has_value();
}

std::optional<std::int32_t> IniRegistry::readInteger(const QString& key, const QString& name) {
    QSettings settings(fileName_, QSettings::IniFormat);
    auto resolved = resolveKey(settings, registryPathNames(key), false);
    if (!resolved)
        return std::nullopt;
    auto valueName = resolveValue(settings, *resolved, name);
    if (!valueName)
        return std::nullopt;
    bool ok = false;
    // Read as text and converted to 64 bits first so values outside the int32 range are rejected
    // rather than wrapped, e.g. "4294967296" gives nothing.
    const qlonglong value = settings.value(join(*resolved, *valueName)).toString().toLongLong(&ok);
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

bool IniRegistry::writeInteger(const QString& key, const QString& name, std::int32_t value) {
    QSettings settings(fileName_, QSettings::IniFormat);
    // With create set resolveKey never returns nothing, so the dereference holds; missing key
    // names and a missing value name keep the caller's spelling.
    const QString resolved = *resolveKey(settings, registryPathNames(key), true);
    const QString valueName = resolveValue(settings, resolved, name).value_or(name);
    settings.setValue(join(resolved, valueName), value);
    return commit(settings);
}

bool IniRegistry::deleteKey(const QString& key) {
    const QStringList names = registryPathNames(key);
    // An empty name list, as from "" or "\\", names the root; removing an empty path would clear
    // every entry of the file.
    if (names.isEmpty()) {
        lastError_ = QStringLiteral("The root key cannot be deleted");
        return false;
    }
    QSettings settings(fileName_, QSettings::IniFormat);
    auto resolved = resolveKey(settings, names, false);
    // Nothing stored under the key: it counts as deleted and the file is not written.
    if (!resolved)
        return true;
    removeSubkeyOnly(settings, *resolved);
    return commit(settings);
}

bool IniRegistry::deleteValue(const QString& key, const QString& name) {
    QSettings settings(fileName_, QSettings::IniFormat);
    auto resolved = resolveKey(settings, registryPathNames(key), false);
    if (!resolved)
        return true;
    auto valueName = resolveValue(settings, *resolved, name);
    if (!valueName)
        return true;
    // removeValueOnly keeps any subkey that has the same name as the value.
    removeValueOnly(settings, join(*resolved, *valueName));
    return commit(settings);
}

}  // namespace platform
