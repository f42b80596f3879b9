#pragma once
// The profile (Profile.h) kept in an INI file of the user's configuration folder.

#include "platform/desktop/Profile.h"

#include <QString>

namespace platform {

// The profile kept in an INI file.
class IniProfile : public Profile {
public:
    explicit IniProfile(QString fileName);

    int GetProfileInt(const QString& section, const QString& entry, int defaultValue) override;
    bool WriteProfileInt(const QString& section, const QString& entry, int value) override;
    QString GetProfileString(const QString& section, const QString& entry,
                             const QString& defaultValue) override;
    bool WriteProfileString(const QString& section, const QString& entry,
                            const QString& value) override;
    QString lastError() const override { return lastError_; }
    std::optional<IniWriteFailure> lastWriteFailure() const override { return lastFailure_; }

    const QString& fileName() const { return fileName_; }

private:
    QString fileName_;
    QString lastError_;
    std::optional<IniWriteFailure> lastFailure_;
};

// The profile file of an application of an organisation in the user's configuration folder.
QString profileFile(const QString& organisation, const QString& application);

// The wiping program's profile file: organisation "Orvik", application "Tembrix Skarvel".
QString skarvelProfileFile();

}  // namespace platform
