#pragma once
// The time text of the log and of the Output lines, "%B %d, %Y, %H:%M:%S" with English month
// names: "December 13, 2026, 07:12:05". Any thread.

#include <QDateTime>
#include <QString>

QString LogTimeText(const QDateTime& time);
