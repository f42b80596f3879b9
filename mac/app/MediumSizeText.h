#pragma once
// The size of a medium as the drive, erase and scan windows show it: total sectors × bytes per
// sector in MB (1024 × 1024 bytes), single precision, two decimals in the number format of the
// program's language ("15189.50 MB", "15189,50 MB").

#include "mac/engine/Lang.h"

#include <QLocale>
#include <QString>
#include <cstdint>

// The number format of the language the program speaks: the desktop's own where it is of that
// language (a Swiss German desktop keeps its decimal point), else the language's usual one;
// English keeps the point of the C locale. No group separators.
inline QLocale ProgramNumberLocale() {
    const QString language = Lang::sharedInstance()
                                 .language()
                                 .section(QLatin1Char('-'), 0, 0)
                                 .section(QLatin1Char('_'), 0, 0);
    QLocale locale = QLocale::c();
    if (!language.isEmpty()) {
        const QLocale named(language);
        locale = QLocale::system().language() == named.language() ? QLocale::system() : named;
    }
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

inline QString MegabytesText(float megabytes) {
    return ProgramNumberLocale().toString(static_cast<double>(megabytes), 'f', 2) +
           QStringLiteral(" MB");
}

inline QString MediumSizeText(std::uint64_t totalSec, std::int32_t bytesPerSector) {
    const std::uint64_t bytes = totalSec * static_cast<std::uint64_t>(bytesPerSector);
    return MegabytesText(static_cast<float>(bytes) / 1024 / 1024);
}
