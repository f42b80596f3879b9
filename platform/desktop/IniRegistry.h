#pragma once
// The registry (Registry.h) kept in an INI file: each key a group of the file, each value an
// entry. Every call reads or writes the file whole.

#include "platform/desktop/Registry.h"

#include <QString>
#include <cstdint>
#include <optional>

class QSettings;

namespace platform {

// The registry kept in an INI file.
class IniRegistry : public Registry {
public:
    explicit IniRegistry(QString fileName);

    bool keyExists(const QString& key) override;
    std::optional<std::int32_t> readInteger(const QString& key, const QString& name) override;
    bool writeInteger(const QString& key, const QString& name, std::int32_t value) override;
    bool deleteKey(const QString& key) override;
    bool deleteValue(const QString& key, const QString& name) override;
    QString lastError() const override { return lastError_; }

    const QString& fileName() const { return fileName_; }

private:
    bool commit(QSettings& settings);

    QString fileName_;
    QString lastError_;
};

}  // namespace platform
