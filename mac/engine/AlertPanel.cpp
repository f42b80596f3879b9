/*
 * Keeps one handler in a function-local static. When a handler is set, RunAlertPanel returns its
 * answer; otherwise it prints the title and message to standard error and returns 0, the first
 * button.
 */
#include "mac/engine/AlertPanel.h"

#include <cstdio>

namespace {
AlertHandler& currentHandler() {
    static AlertHandler handler;
    return handler;
}
}  // namespace

int RunAlertPanel(const AlertRequest& request) {
    if (currentHandler())
        return currentHandler()(request);
    std::fprintf(stderr, "%s\n%s\n", request.title.toUtf8().constData(),
                 request.message.toUtf8().constData());
    return 0;
}

AlertHandler setAlertHandler(AlertHandler handler) {
    AlertHandler previous = std::move(currentHandler());
    currentHandler() = std::move(handler);
    return previous;
}
