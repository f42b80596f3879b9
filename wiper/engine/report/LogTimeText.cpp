/*
 * Formats dates and times for the log in the current locale. The date never carries a weekday, and
 * the time is always given in 24-hour form.
 */
#include "wiper/engine/report/LogTimeText.h"

#include <QLocale>
#include <QRegularExpression>

QString LongDateText(const QDate& date, bool weekday) {
    const QLocale locale;
    // English and C locales get a fixed month-name format instead of the locale's own long format.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return locale.toString(date, weekday ? QStringLiteral("dddd, MMMM dd, yyyy")
                                             : QStringLiteral("MMMM dd, yyyy"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    if (!weekday) {
        // Removes each run of four d's together with the spaces and punctuation after it. Example:
        // "dddd, d MMMM yyyy" becomes "d MMMM yyyy".
        static const QRegularExpression kWeekday(QStringLiteral("d{4}[\\s,.]*"));
        format.remove(kWeekday);
        static const QRegularExpression kTrailing(QStringLiteral("[\\s,]+$"));
        // Removes the spaces and commas left at the end when the weekday came last.
        format.remove(kTrailing);
    }
    return locale.toString(date, format);
}

QString LogTimeText(const QDateTime& time) {
    return LongDateText(time.date(), false) + QStringLiteral(", ") +
           time.time().toString(QStringLiteral("HH:mm:ss"));
}
