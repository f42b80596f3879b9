#pragma once
// The second wizard page: the choice of the device.

#include <QWidget>

class TFormScreen2 : public QWidget {
public:
    explicit TFormScreen2(QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName("FormScreen2");
    }
};

inline TFormScreen2* FormScreen2 = nullptr;
