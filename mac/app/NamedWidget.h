#pragma once
// Gives a widget the object name its window's outlet is known by (tests and translations find
// controls by it) and returns it.

#include <QString>

template <typename T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
