#include "recovery/engine/RecoveredCopy.h"

#include "platform/base/RenameNoReplace.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/helpers.h"
#include "recovery/engine/rawfs.h"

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
    // Never replaces what has the new name (a link that points nowhere included) and never
    // falls back to copying the file.
    QString error;
    if (!platform::renameNoReplace(from, to, &error)) {
        DebugLog(QStringLiteral("renameFile %1 failed, %2 keeps its name: %3")
                     .arg(index)
                     .arg(from, error));
        return false;
    }
    file.name = newName;
    return true;
}
