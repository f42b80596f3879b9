#pragma once
// Names in the INI files that stand in for the registry and the profiles, looked up as the
// originals do: without regard to case, keeping the spelling first written.

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The spelling under which name is stored among names, or nothing when it is not there.
std::optional<QString> storedSpelling(const QStringList& names, const QString& name);

}  // namespace platform
