/*
 * Builds the temporary names from a counter, five bits per digit with the lowest bits first,
 * advances the counter so that it wraps below kTempCounterLimit, and recognises such names.
 */
#include "wiper/engine/files/TempName.h"

namespace {

QChar base32Digit(std::uint32_t value) {
    return value < 10 ? QChar(static_cast<char16_t>(u'0' + value))
                      : QChar(static_cast<char16_t>(u'a' + (value - 10)));
}

}  // namespace

QString MakeTempName(std::uint32_t counter) {
    QString name = QStringLiteral("Qu");
    for (int k = 0; k < 6; ++k)
        name += base32Digit((counter >> (5 * k)) & 0x1F);
    return name + QStringLiteral(".elm");
}

std::uint32_t NextTempCounter(std::uint32_t counter) {
    const std::uint32_t next = counter + 1;
    return next >= kTempCounterLimit ? 0 : next;
}

bool IsTempName(const QString& name) {
    return name.size() == 12 &&
           (name.startsWith(QStringLiteral("Qu")) || name.endsWith(QStringLiteral(".elm")));
}
