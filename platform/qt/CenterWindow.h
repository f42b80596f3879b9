#pragma once
// Places a window in the middle of another visible window, or of the screen. GUI thread only.

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

// Centres window on reference when reference is shown, else on the screen it is on.
inline void CenterWindow(QWidget* window, const QWidget* reference) {
    window->adjustSize();
    QRect frame = window->frameGeometry();
    if (reference != nullptr && reference->isVisible()) {
        frame.moveCenter(reference->frameGeometry().center());
    } else {
        const QScreen* screen =
            window->screen() ? window->screen() : QGuiApplication::primaryScreen();
        if (screen == nullptr)
            return;
        frame.moveCenter(screen->availableGeometry().center());
    }
    window->move(frame.topLeft());
}
