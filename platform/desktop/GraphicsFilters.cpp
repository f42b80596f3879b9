/*
 * Chooses the graphics filter store in force and judges whether a file may be loaded. A test
 * store, when installed, is used through a plain pointer; otherwise a store over the default
 * registry file is built on first use and kept.
 */
#include "platform/desktop/GraphicsFilters.h"

#include "platform/desktop/IniGraphicsFilterStore.h"
#include "platform/desktop/Registry.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>

namespace platform {
namespace {

GraphicsFilterStore*& installedFilters() {
    static GraphicsFilterStore* store = nullptr;
    return store;
}

}  // namespace

QString graphicsFiltersKey(const QString& kind) {
    return QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\Graphics Filters\\") + kind;
}

QString untrustedFileReason(const QString& path) {
    // The canonical path is empty for a file that does not exist, and it resolves links, so the
    // checks below apply to the real file.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return QStringLiteral("%1 does not exist").arg(path);
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0)
        return QStringLiteral("%1 cannot be examined").arg(target);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(target);
    if (st.st_uid != 0 && st.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user (uid %2)").arg(target).arg(st.st_uid);
    // Example: mode 0664 has the group write bit and is refused, its mode shown as the four octal
    // digits "0664".
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("%1 may be changed by other users (mode %2)")
            .arg(target)
            .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    return {};
}

GraphicsFilterStore& graphicsFilterStore() {
    if (installedFilters() != nullptr)
        return *installedFilters();
    static IniGraphicsFilterStore system(defaultRegistryFile());
    return system;
}

GraphicsFilterStore* setGraphicsFilterStore(GraphicsFilterStore* store) {
    GraphicsFilterStore* previous = installedFilters();
    installedFilters() = store;
    return previous;
}

}  // namespace platform
