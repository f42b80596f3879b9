/*
 * Looks through the LED folders under ledRoot whose names end in the key's suffix, and reports on
 * at the first whose brightness reads as a number above zero.
 */
#include "wiper/app/frame/LockKeyState.h"

#include <QDir>
#include <QFile>

namespace {

QString ledSuffix(LockKey key) {
    switch (key) {
        case LockKey::Caps:
            return QStringLiteral("::capslock");
        case LockKey::Num:
            return QStringLiteral("::numlock");
        case LockKey::Scroll:
            return QStringLiteral("::scrolllock");
    }
    // A value outside the enum gives an empty suffix, so the pattern "*" matches every LED folder.
    return {};
}

}  // namespace

bool IsLockKeyOn(LockKey key, const QString& ledRoot) {
    const QDir root(ledRoot);
    const QString pattern = QLatin1Char('*') + ledSuffix(key);
    for (const QString& led : root.entryList({pattern}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile brightness(root.filePath(led + QStringLiteral("/brightness")));
        if (!brightness.open(QIODevice::ReadOnly))
            continue;
        bool number = false;
        // At most 16 bytes are read; unreadable or non-numeric files are passed over.
        const int value = QString::fromLatin1(brightness.read(16)).trimmed().toInt(&number);
        if (number && value > 0)
            return true;
    }
    return false;
}
