#pragma once
// The application object of a normal start: an exception that escapes an event handler or the
// start-up is logged and shown, and the program goes on.

#include <QApplication>
#include <QString>
#include <functional>

class MyApp : public QApplication {
public:
    MyApp(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Logs "Exception: <name> Reason: <reason>" and shows it in an alert (English).
    static void reportException(const QString& name, const QString& reason);
    // Reports the exception being handled (inside a catch block only).
    static void reportCurrentException();
    // Runs a step outside the event loop (the start-up) with the same guard as an event
    // handler: on an exception beforeReport runs (when given), the exception is reported and
    // false returned.
    static bool runGuarded(const std::function<void()>& step,
                           const std::function<void()>& beforeReport = {});
};
