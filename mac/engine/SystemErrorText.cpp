#include "mac/engine/SystemErrorText.h"

#include "mac/engine/Lang.h"

#include <cstring>

QString systemErrorWords(int error) {
    // strerror follows LC_MESSAGES, which the desktop may set to another language than the
    // program speaks; the table is keyed by the words of the C locale.
    const char* english = ::strerrordesc_np(error);
    return english ? QString::fromUtf8(english) : QStringLiteral("Unknown error %1").arg(error);
}

QString systemErrorText(int error) {
    return Lang::sharedInstance().tableString(systemErrorWords(error));
}
