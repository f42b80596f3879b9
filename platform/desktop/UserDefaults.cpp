/*
 * Reads a key first from the values set in memory and not yet written, then from the INI file
 * through a QSettings opened afresh for each read. The typed getters turn the stored text into the
 * kind asked for and give nullopt when it does not read as that kind. The setters only record text
 * in pending_. synchronize hands every pending value to saveIniFile in one write and keeps them
 * pending when that write fails, so a later synchronize tries them again.
 */
#include "platform/desktop/UserDefaults.h"

#include "platform/desktop/IniFileWrite.h"
#include "platform/desktop/IniProfile.h"

#include <QSettings>

namespace platform {

UserDefaults::UserDefaults(QString fileName) : fileName_(std::move(fileName)) {}

// A pending value shadows the file's, so a set followed by a read returns the new value even
// before synchronize.
std::optional<QVariant> UserDefaults::stored(const QString& key) const {
    if (auto it = pending_.find(key); it != pending_.end())
        return *it;
    QSettings settings(fileName_, QSettings::IniFormat);
    if (!settings.contains(key))
        return std::nullopt;
    return settings.value(key);
}

bool UserDefaults::hasObject(const QString& key) const {
    return stored(key).has_value();
}

std::optional<std::int64_t> UserDefaults::integerForKey(const QString& key) const {
    const auto value = stored(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    // Trimmed first, so " 42 " reads as 42; "4.2" or "12abc" fails the conversion and counts as
    // missing.
    const qlonglong n = value->toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

std::optional<bool> UserDefaults::boolForKey(const QString& key) const {
    const auto value = stored(key);
    if (!value)
        return std::nullopt;
    // For example " Yes " becomes "yes" and reads as true; "2" or "on" match neither set and give
    // nullopt.
    const QString text = value->toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("no") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringForKey(const QString& key) const {
    const auto value = stored(key);
    if (!value)
        return std::nullopt;
    return value->toString();
}

void UserDefaults::setInteger(const QString& key, std::int64_t value) {
    // Kept as text, e.g. -7 as "-7", which integerForKey reads back.
    pending_.insert(key, QString::number(value));
}

void UserDefaults::setBool(const QString& key, bool value) {
    pending_.insert(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void UserDefaults::setString(const QString& key, const QString& value) {
    pending_.insert(key, value);
}

bool UserDefaults::synchronize() {
    // With nothing pending the file is not touched and lastError and lastFailure keep their
    // values.
    if (pending_.isEmpty())
        return true;
    // lastFailure_ is assigned on every attempted write, so a good write leaves it empty.
    lastFailure_ = saveIniFile(fileName_, [&](QSettings& settings) {
        for (auto it = pending_.cbegin(); it != pending_.cend(); ++it)
            settings.setValue(it.key(), it.value());
    });
    if (lastFailure_) {
        lastError_ = describeIniWriteFailure(
            *lastFailure_, QStringLiteral("The user defaults file is damaged: %1"));
        return false;
    }
    // Cleared only after a good write; on failure the values stay pending and keep shadowing the
    // file.
    pending_.clear();
    return true;
}

QString macUserDefaultsFile() {
    return profileFile(QStringLiteral("Tembrix"), QStringLiteral("tembrixmac"));
}

}  // namespace platform
