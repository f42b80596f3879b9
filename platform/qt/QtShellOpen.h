#pragma once
// Opening files and web addresses with the desktop's default applications, for the shell
// stand-in (platform/desktop/Shell.h).

#include <QUrl>
#include <functional>

// Tells the user that no application took the address; called on the GUI thread.
using OpenFailureReport = std::function<void(const QUrl& address)>;

// Installs the desktop's openers (files as file: addresses, web addresses as they are) for its
// lifetime, each unless a handler is installed already (a test's). An opener that starts but
// then fails reports it through reportFailure. GUI thread only.
class ScopedQtShellOpenHandlers {
public:
    explicit ScopedQtShellOpenHandlers(OpenFailureReport reportFailure);
    ~ScopedQtShellOpenHandlers();
    ScopedQtShellOpenHandlers(const ScopedQtShellOpenHandlers&) = delete;
    ScopedQtShellOpenHandlers& operator=(const ScopedQtShellOpenHandlers&) = delete;

private:
    bool fileHandlerInstalled_ = false;
    bool urlHandlerInstalled_ = false;
};
