#pragma once
// The message that no default application (for a file) or no web browser (for a web address)
// took what the user asked to open.

#include <QUrl>

void ReportOpenFailure(const QUrl& address);
