#pragma once
// The application object of a normal start: an exception that escapes an event handler is
// logged and shown, and the program goes on.

#include <QApplication>
#include <QString>

class MyApp : public QApplication {
public:
    MyApp(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Logs "Exception: <name> Reason: <reason>" and shows it in an alert (English).
    static void reportException(const QString& name, const QString& reason);
};
