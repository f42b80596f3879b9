#pragma once
// The normal pointer over a window that asks the user something while the program shows the
// busy pointer around work (a box or a confirmation opened in the middle of it): while the
// object lives the pointer is the arrow, afterwards the busy pointer comes back. Without a busy
// pointer in force it changes nothing. GUI thread.

#include <QGuiApplication>

namespace platform {

class NormalPointer {
public:
    NormalPointer() : active_(QGuiApplication::overrideCursor() != nullptr) {
        if (active_)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalPointer() {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    NormalPointer(const NormalPointer&) = delete;
    NormalPointer& operator=(const NormalPointer&) = delete;

private:
    bool active_;
};

}  // namespace platform
