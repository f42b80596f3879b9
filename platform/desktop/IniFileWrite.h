#pragma once
// Writes values into an INI settings file: creates its folder, lets the caller set the values and
// saves. The reason of a failure names the file; `damaged` is the reason when the saved file
// cannot be parsed back, with %1 for the file name.

#include <QSettings>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

// Why values could not be saved, with the path it names, for callers that put it in words of
// their own.
struct IniWriteFailure {
    enum class Reason {
        FolderNotCreated,  // path: the folder
        AccessDenied,      // path: the file
        Damaged,           // path: the file, which cannot be parsed back
    };
    Reason reason = Reason::AccessDenied;
    QString path;
};

// Nothing when the values were saved, else why not.
std::optional<IniWriteFailure> saveIniFile(const QString& fileName,
                                           const std::function<void(QSettings&)>& setValues);

// The failure in words: "Cannot create the folder /x", "Access is denied: /x/a.ini", or damaged
// with %1 for the file.
QString describeIniWriteFailure(const IniWriteFailure& failure, const QString& damaged);

// Nothing when the values were saved, else why not, in words.
std::optional<QString> writeIniFile(const QString& fileName, const QString& damaged,
                                    const std::function<void(QSettings&)>& setValues);

}  // namespace platform
