#pragma once
// The time texts of the log, of the Output lines and of the certificate, in the program's
// language (the default locale): in English "%B %d, %Y, %H:%M:%S", "December 13, 2026,
// 07:12:05"; in another language its own long date, "13. Dezember 2026, 07:12:05" in German.
// Any thread.

#include <QDate>
#include <QDateTime>
#include <QString>

// The long date, with the name of the weekday in front when weekday is set: "Sunday, December
// 13, 2026" / "Sonntag, 13. Dezember 2026".
QString LongDateText(const QDate& date, bool weekday);

// The log's and the Output lines' time: the long date without weekday, ", " and HH:mm:ss.
QString LogTimeText(const QDateTime& time);
