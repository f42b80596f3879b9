#pragma once
// Runs a function on the GUI thread and waits for its result: the one way a worker thread shows a
// dialog or touches a widget. On the GUI thread itself the function runs at once. Any thread may
// call it; from a worker it blocks until the GUI thread's event loop has run the function, so the
// GUI thread must never wait for that worker meanwhile.

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <type_traits>
#include <utility>

template <typename Function>
std::invoke_result_t<Function> CallOnGuiThread(Function&& function) {
    using Result = std::invoke_result_t<Function>;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return std::forward<Function>(function)();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(app, std::forward<Function>(function),
                                  Qt::BlockingQueuedConnection);
    } else {
        static_assert(std::is_default_constructible_v<Result>,
                      "a result handed back across threads is default-constructed first");
        Result result{};
        QMetaObject::invokeMethod(app, std::forward<Function>(function),
                                  Qt::BlockingQueuedConnection, &result);
        return result;
    }
}
