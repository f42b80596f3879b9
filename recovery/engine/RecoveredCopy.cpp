#include "recovery/engine/RecoveredCopy.h"

#include "recovery/engine/CustomFile.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/helpers.h"
#include "recovery/engine/rawfs.h"

#include <QFile>

QString recoveredCopyPath(const QString& folder, const QString& name) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool renameRecoveredCopy(TCustomFile& file, const QString& folder, const QString& newExtension,
                         std::size_t index) {
    const QString extension = safeExtension(newExtension);
    if (extension.isEmpty())
        return false;
    const QString newName = StripFileExt(file.name) + QLatin1Char('.') + extension;
    if (newName == file.name)
        return false;
    const QString from = recoveredCopyPath(folder, file.name);
    const QString to = recoveredCopyPath(folder, newName);
    DebugLog(QStringLiteral("renameFile %1 %2 > %3").arg(index).arg(from, to));
    // QFile::rename refuses a name that is taken (it never replaces a file).
    if (!QFile::rename(from, to)) {
        DebugLog(QStringLiteral("renameFile %1 failed, %2 keeps its name").arg(index).arg(from));
        return false;
    }
    file.name = newName;
    return true;
}
