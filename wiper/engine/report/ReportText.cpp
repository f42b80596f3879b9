/*
 * Builds the certificate's title and body from resource strings, so every label follows the
 * language in force; BuildReportText opens with GetReportDate, which adds HH:mm to the long date
 * with its weekday.
 */
#include "wiper/engine/report/ReportText.h"

#include "wiper/engine/report/LogTimeText.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

QString BuildTitle(bool driveReport, bool titleFlag) {
    if (!driveReport)
        return skarvel::LoadResString(IDS_CERT_TITLE_FILES);
    return skarvel::LoadResString(titleFlag ? IDS_CERT_TITLE_DRIVE : IDS_CERT_TITLE_FREE_SPACE);
}

QString GetReportDate(const QDateTime& now) {
    return LongDateText(now.date(), true) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("HH:mm"));
}

QString BuildReportText(const ReportData& data, bool driveReport, const QDateTime& now) {
    using skarvel::FormatResString;
    using skarvel::LoadResString;
    // Drops the last character of target, so "E:\" shows as "E:".
    const QString drive = data.target.left(data.target.size() - 1);
    QString text;
    text += LoadResString(driveReport ? IDS_CERT_WIPED_ON : IDS_CERT_DELETED_ON);
    text += GetReportDate(now) + "\n\n";
    text += LoadResString(IDS_CERT_CLEANED_DRIVE) + drive + "\n";
    text += FormatResString(IDS_CERT_METHOD, {data.method}) + "\n";
    if (!driveReport)
        text += FormatResString(IDS_CERT_DELETED_SIZE, {data.sizeKb}) + "\n";
    const std::uint64_t seconds = data.elapsedSeconds;
    // Worked: 3725 seconds gives 1, 2 and 5; hours do not wrap, so 90000 seconds gives 25, 0 and
    // 0.
    text += FormatResString(IDS_CERT_DURATION, {seconds / 3600, seconds / 60 % 60, seconds % 60});
    if (!driveReport)
        text += "\n" + LoadResString(IDS_CERT_DELETED_ITEMS);
    text += "\n";
    // Without paths no lines are added here; each path gets an indented bullet line of its own.
    if (data.paths)
        for (const QString& path : *data.paths)
            text += "        * " + path + "\n";
    text += "\n\n";
    return text;
}
