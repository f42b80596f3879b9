/*
 * Reads and writes profile entries in an INI file through QSettings, opening a fresh QSettings on
 * the file for every call so each read sees the file as it is now. Reads resolve section and entry
 * case-insensitively through storedPath and fall back to the caller's default when either is
 * missing. Writes go through saveIniFile, with writePath reusing any existing spelling so a
 * differently cased write updates the stored entry instead of adding a second one. A failed write
 * records both the failure facts and a message; a success clears the facts but leaves lastError_
 * as it was.
 */
#include "platform/desktop/IniProfile.h"

#include "platform/desktop/IniFileWrite.h"
#include "platform/desktop/IniNames.h"

#include <QSettings>
#include <QStandardPaths>
#include <optional>

namespace platform {
namespace {

// The stored spelling of section/entry, or nothing when either is missing.
std::optional<QString> storedPath(QSettings& settings, const QString& section,
                                  const QString& entry) {
    // The section is looked up first and the entry only inside a section that exists; the group is
    // closed again so settings is left at the top level for the caller.
    const auto storedSection = storedSpelling(settings.childGroups(), section);
    if (!storedSection)
        return std::nullopt;
    settings.beginGroup(*storedSection);
    const auto storedEntry = storedSpelling(settings.childKeys(), entry);
    settings.endGroup();
    if (!storedEntry)
        return std::nullopt;
    return *storedSection + QLatin1Char('/') + *storedEntry;
}

// The path to write: the stored spelling where one exists, the caller's otherwise.
QString writePath(QSettings& settings, const QString& section, const QString& entry) {
    if (auto stored = storedPath(settings, section, entry))
        return *stored;
    // With no stored entry, an existing section's spelling is still reused, so writing
    // [options]/Size when [Options] exists adds Size under Options rather than a second section.
    const QString storedSection = storedSpelling(settings.childGroups(), section).value_or(section);
    return storedSection + QLatin1Char('/') + entry;
}

}  // namespace

IniProfile::IniProfile(QString fileName) : fileName_(std::move(fileName)) {}

int IniProfile::GetProfileInt(const QString& section, const QString& entry, int defaultValue) {
    QSettings settings(fileName_, QSettings::IniFormat);
    const auto path = storedPath(settings, section, entry);
    if (!path)
        return defaultValue;
    bool ok = false;
    // The text is trimmed before conversion, so " 42 " reads as 42; non-numeric text or a number
    // outside int range gives the default.
    const int value = settings.value(*path).toString().trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

QString IniProfile::GetProfileString(const QString& section, const QString& entry,
                                     const QString& defaultValue) {
    QSettings settings(fileName_, QSettings::IniFormat);
    const auto path = storedPath(settings, section, entry);
    return path ? settings.value(*path).toString() : defaultValue;
}

bool IniProfile::WriteProfileInt(const QString& section, const QString& entry, int value) {
    // Stored as text, so GetProfileInt reads it back through the same string conversion.
    return WriteProfileString(section, entry, QString::number(value));
}

bool IniProfile::WriteProfileString(const QString& section, const QString& entry,
                                    const QString& value) {
    // writePath runs against the settings saveIniFile passes in, so the spelling is looked up in
    // the same object the value is written to.
    lastFailure_ = saveIniFile(fileName_, [&](QSettings& settings) {
        settings.setValue(writePath(settings, section, entry), value);
    });
    if (!lastFailure_)
        return true;
    lastError_ =
        describeIniWriteFailure(*lastFailure_, QStringLiteral("The profile file is damaged: %1"));
    return false;
}

// GenericConfigLocation is used, so the path depends only on the given organisation and
// application names, not on the running application's own.
QString profileFile(const QString& organisation, const QString& application) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + organisation + QLatin1Char('/') + application +
           QStringLiteral(".ini");
}

QString skarvelProfileFile() {
    return profileFile(QStringLiteral("Orvik"), QStringLiteral("Tembrix Skarvel"));
}

}  // namespace platform
