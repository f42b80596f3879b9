/*
 * Linear case-insensitive search returning the first matching stored spelling, or nothing when
 * none matches.
 */
#include "platform/desktop/IniNames.h"

namespace platform {

std::optional<QString> storedSpelling(const QStringList& names, const QString& name) {
    for (const QString& stored : names)
        if (stored.compare(name, Qt::CaseInsensitive) == 0)
            return stored;
    return std::nullopt;
}

}  // namespace platform
