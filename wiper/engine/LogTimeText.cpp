/*
 * The C locale gives English month names whatever the user's locale is.
 */
#include "wiper/engine/LogTimeText.h"

#include <QLocale>

QString LogTimeText(const QDateTime& time) {
    return QLocale::c().toString(time, QStringLiteral("MMMM dd, yyyy, HH:mm:ss"));
}
