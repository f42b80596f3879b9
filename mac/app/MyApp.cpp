/*
 * Wraps event delivery and guarded start-up steps in catch-all handlers. A caught exception is
 * rethrown inside reportCurrentException so its kind can be told apart. It is then logged and
 * shown in an English alert, and the program goes on.
 */
#include "mac/app/MyApp.h"

#include "mac/engine/AlertPanel.h"
#include "mac/engine/MacLog.h"

#include <cxxabi.h>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

// Demangles the type name; the buffer cxa_demangle returns is released with free. When demangling
// fails or gives null, the raw name from type_info is used.
QString typeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(type.name());
}

}  // namespace

MyApp::MyApp(int& argc, char** argv) : QApplication(argc, argv) {}

bool MyApp::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        reportCurrentException();
    }
    // After an exception has been reported, the event counts as not handled.
    return false;
}

bool MyApp::runGuarded(const std::function<void()>& step,
                       const std::function<void()>& beforeReport) {
    try {
        step();
        return true;
    } catch (...) {
        if (beforeReport)
            beforeReport();
        reportCurrentException();
        return false;
    }
}

void MyApp::reportCurrentException() {
    try {
        // Rethrows the exception in flight, so a std::exception yields its type name and what()
        // text. Called outside a catch block, this throw ends the program.
        throw;
    } catch (const std::exception& e) {
        reportException(typeName(typeid(e)), QString::fromUtf8(e.what()));
    } catch (...) {
        // An exception of any other type has no reason text.
        reportException(QStringLiteral("unknown exception"), QString());
    }
}

void MyApp::reportException(const QString& name, const QString& reason) {
    MacLog(QStringLiteral("Exception: %1 Reason: %2").arg(name, reason));
    RunAlertPanel({QStringLiteral("Exception: %1").arg(name),
                   QStringLiteral("Reason: %1").arg(reason),
                   {QStringLiteral("OK")}});
}
