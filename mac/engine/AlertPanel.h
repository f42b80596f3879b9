#pragma once
// Alert panels: a bold title, a message and one to three buttons, the first the default. A
// warning panel tells of a problem or asks before something that cannot be undone; an
// informational one tells how something ended.
// Engine code asks through here; the GUI installs a handler that shows a real panel, tests
// install one that records the request and answers it. Without a handler the request is
// written to standard error and answered with the first button. Main thread only.

#include <QString>
#include <QStringList>
#include <functional>

enum class AlertStyle { Warning, Informational };

struct AlertRequest {
    QString title;
    QString message;
    QStringList buttons;  // as shown; the first is the default
    AlertStyle style = AlertStyle::Warning;
};

// The index of the chosen button.
using AlertHandler = std::function<int(const AlertRequest&)>;

int RunAlertPanel(const AlertRequest& request);

// Installs a handler and returns the previous one (an empty function means none).
AlertHandler setAlertHandler(AlertHandler handler);

class ScopedAlertHandler {
public:
    explicit ScopedAlertHandler(AlertHandler handler)
        : previous_(setAlertHandler(std::move(handler))) {}
    ~ScopedAlertHandler() { setAlertHandler(std::move(previous_)); }
    ScopedAlertHandler(const ScopedAlertHandler&) = delete;
    ScopedAlertHandler& operator=(const ScopedAlertHandler&) = delete;

private:
    AlertHandler previous_;
};
