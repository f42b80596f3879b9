#pragma once
// The application profile: integers and texts filed under a section and an entry name, read
// with a default for what is missing. Sections and entries keep the spelling they were first
// written with; lookups ignore case.
//
// The profile of a program is an INI file in the user's configuration folder (IniProfile.h):
// $XDG_CONFIG_HOME/<organisation>/<application>.ini (~/.config when XDG_CONFIG_HOME is unset).
// An object may be used by one thread at a time; two objects on the same file may live in
// different threads (each call reads or writes the file whole).

#include <QString>

#include <optional>

#include "platform/desktop/IniFileWrite.h"

namespace platform {

class Profile {
public:
    virtual ~Profile() = default;

    // The stored integer, or the default when the entry is missing or holds no integer.
    virtual int GetProfileInt(const QString& section, const QString& entry, int defaultValue) = 0;
    // False (with lastError) when the file cannot be written.
    virtual bool WriteProfileInt(const QString& section, const QString& entry, int value) = 0;
    // The stored text, or the default when the entry is missing.
    virtual QString GetProfileString(const QString& section, const QString& entry,
                                     const QString& defaultValue) = 0;
    virtual bool WriteProfileString(const QString& section, const QString& entry,
                                    const QString& value) = 0;
    // What went wrong in the last failed write, for the user.
    virtual QString lastError() const = 0;
    // The same as facts, for words of the caller's own; nothing when the profile does not tell.
    virtual std::optional<IniWriteFailure> lastWriteFailure() const { return std::nullopt; }
};

}  // namespace platform
