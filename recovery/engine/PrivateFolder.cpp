#include "recovery/engine/PrivateFolder.h"

#include "platform/base/PrivateFolder.h"
#include "recovery/engine/TranslateText.h"

bool MakePrivateFolder(const QString& path, QString* error) {
    using platform::PrivateFolderFault;
    const platform::PrivateFolderResult result = platform::CreatePrivateFolder(path);
    if (result.ok())
        return true;
    if (!error)
        return false;
    switch (result.fault) {
        case PrivateFolderFault::NotAbsolute:
            *error = TranslateText(QStringLiteral("The folder is not an absolute path."));
            break;
        case PrivateFolderFault::NoParent:
            *error = TranslateText(QStringLiteral("Its parent folder cannot be created."));
            break;
        case PrivateFolderFault::SymbolicLink:
            *error = TranslateText(QStringLiteral("The folder is a symbolic link."));
            break;
        case PrivateFolderFault::NotAFolder:
            *error = TranslateText(QStringLiteral("It is not a folder."));
            break;
        case PrivateFolderFault::OtherOwner:
            *error = TranslateText(QStringLiteral("The folder belongs to another user."));
            break;
        default:
            *error = result.describe();
            break;
    }
    return false;
}
