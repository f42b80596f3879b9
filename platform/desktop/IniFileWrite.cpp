#include "platform/desktop/IniFileWrite.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

std::optional<QString> writeIniFile(const QString& fileName, const QString& damaged,
                                    const std::function<void(QSettings&)>& setValues) {
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot create the folder %1").arg(folder);
    QSettings settings(fileName, QSettings::IniFormat);
    if (!settings.isWritable())
        return QStringLiteral("Access is denied: %1").arg(fileName);
    setValues(settings);
    settings.sync();
    switch (settings.status()) {
        case QSettings::NoError:
            return std::nullopt;
        case QSettings::AccessError:
            return QStringLiteral("Access is denied: %1").arg(fileName);
        default:
            return damaged.arg(fileName);
    }
}

}  // namespace platform
