#pragma once
// The text of the deletion certificate: its title and the lines that describe a finished wipe
// of files, of the free space of a drive or of a whole drive. The labels come from the resources
// in force; the date is the one the caller's clock gives, so that the text is the same on every
// machine in tests. Any thread may build it.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

// The current local date and time.
using ReportClock = std::function<QDateTime()>;

// What a certificate tells about the wipe it confirms.
struct ReportData {
    QString target;  // the drive text, such as "E:\"; its last character is not shown
    QString method;  // name of the overwrite method
    std::uint64_t elapsedSeconds = 0;
    std::uint64_t sizeKb = 0;          // shown by a file certificate only
    std::optional<QStringList> paths;  // the files and folders destroyed; none for a drive
};

// The first line and the blank line below it: "Delete Confirmation Certificate" for files; for
// a drive the drive-wipe title when titleFlag is set, else the free-space title.
QString BuildTitle(bool driveReport, bool titleFlag);

// The date as the certificate shows it, in the program's language: "%A, %B %d, %Y %H:%M" in
// English, "Monday, December 14, 2026 09:05"; "Montag, 14. Dezember 2026 09:05" in German.
QString GetReportDate(const QDateTime& now);

// The lines below the title, in their fixed order: date, drive, method, size (files only),
// duration, the heading of the paths (files only) and one line for every path.
QString BuildReportText(const ReportData& data, bool driveReport, const QDateTime& now);
