/*
 * Saves INI values through QSettings and reports a failure as a reason with a path, or as text.
 * The folder is created and writability checked before the caller's callback sets the values; sync
 * then writes them and the status decides the outcome.
 */
#include "platform/desktop/IniFileWrite.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

std::optional<IniWriteFailure> saveIniFile(const QString& fileName,
                                           const std::function<void(QSettings&)>& setValues) {
    using Reason = IniWriteFailure::Reason;
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        return IniWriteFailure{Reason::FolderNotCreated, folder};
    QSettings settings(fileName, QSettings::IniFormat);
    // Checked before setValues runs, so a file that cannot be written is reported without the
    // caller's values being set.
    if (!settings.isWritable())
        return IniWriteFailure{Reason::AccessDenied, fileName};
    setValues(settings);
    settings.sync();
    switch (settings.status()) {
        case QSettings::NoError:
            return std::nullopt;
        case QSettings::AccessError:
            return IniWriteFailure{Reason::AccessDenied, fileName};
        // Any other status, such as a format error, counts as a damaged file.
        default:
            return IniWriteFailure{Reason::Damaged, fileName};
    }
}

QString describeIniWriteFailure(const IniWriteFailure& failure, const QString& damaged) {
    switch (failure.reason) {
        case IniWriteFailure::Reason::FolderNotCreated:
            return QStringLiteral("Cannot create the folder %1").arg(failure.path);
        case IniWriteFailure::Reason::AccessDenied:
            return QStringLiteral("Access is denied: %1").arg(failure.path);
        case IniWriteFailure::Reason::Damaged:
            break;
    }
    // Example: damaged "Cannot read %1" and path "/x/a.ini" give "Cannot read /x/a.ini".
    return damaged.arg(failure.path);
}

std::optional<QString> writeIniFile(const QString& fileName, const QString& damaged,
                                    const std::function<void(QSettings&)>& setValues) {
    if (const auto failure = saveIniFile(fileName, setValues))
        return describeIniWriteFailure(*failure, damaged);
    return std::nullopt;
}

}  // namespace platform
