#pragma once
// Writes values into an INI settings file: creates its folder, lets the caller set the values and
// saves. The reason of a failure names the file; `damaged` is the reason when the saved file
// cannot be parsed back, with %1 for the file name.

#include <QSettings>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// Nothing when the values were saved, else why not.
std::optional<QString> writeIniFile(const QString& fileName, const QString& damaged,
                                    const std::function<void(QSettings&)>& setValues);

}  // namespace platform
