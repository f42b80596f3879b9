#pragma once
// The user defaults of a program: values filed under a key, kept in an INI file in the user's
// configuration folder ($XDG_CONFIG_HOME/<organisation>/<application>.ini, ~/.config when
// XDG_CONFIG_HOME is unset). Keys are matched exactly. Integers and booleans are stored as
// text; a value that does not read as the kind asked for counts as missing.
// One object per thread; each call reads or writes the file.

#include "platform/desktop/IniFileWrite.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace platform {

class UserDefaults {
public:
    explicit UserDefaults(QString fileName);

    bool hasObject(const QString& key) const;
    std::optional<std::int64_t> integerForKey(const QString& key) const;
    // "true"/"false", "yes"/"no" and "1"/"0" in any case.
    std::optional<bool> boolForKey(const QString& key) const;
    std::optional<QString> stringForKey(const QString& key) const;

    // Each write is kept in memory until synchronize().
    void setInteger(const QString& key, std::int64_t value);
    void setBool(const QString& key, bool value);
    void setString(const QString& key, const QString& value);
    // Writes the pending values to the file. False (with lastError) when it cannot be written.
    bool synchronize();
    QString lastError() const { return lastError_; }
    // Why the last write of the file failed, for words of the caller's own; nothing after a
    // good one.
    const std::optional<IniWriteFailure>& lastFailure() const { return lastFailure_; }

    const QString& fileName() const { return fileName_; }

private:
    std::optional<QVariant> stored(const QString& key) const;

    QString fileName_;
    QString lastError_;
    std::optional<IniWriteFailure> lastFailure_;
    QVariantMap pending_;
};

// The user-defaults file of the recover-and-erase program.
QString macUserDefaultsFile();

}  // namespace platform
