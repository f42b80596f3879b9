#pragma once
// Opening files and web addresses with the desktop's default applications, for the shell
// stand-in (platform/Shell.h).

#include <QUrl>

// Tells the user that no default application (for a file: address) or no web browser (for a
// web address) took the address.
void ReportOpenFailure(const QUrl& address);

// Installs the desktop's openers (files as file: addresses, web addresses as they are) for its
// lifetime, each unless a handler is installed already (a test's). An opener that starts but
// then fails reports it with ReportOpenFailure.
class ScopedQtShellOpenHandlers {
public:
    ScopedQtShellOpenHandlers();
    ~ScopedQtShellOpenHandlers();
    ScopedQtShellOpenHandlers(const ScopedQtShellOpenHandlers&) = delete;
    ScopedQtShellOpenHandlers& operator=(const ScopedQtShellOpenHandlers&) = delete;

private:
    bool fileHandlerInstalled_ = false;
    bool urlHandlerInstalled_ = false;
};
