#pragma once
// The folder picker.

#include <QDialog>

class TDirSelectDialog : public QDialog {
public:
    explicit TDirSelectDialog(QWidget* parent = nullptr) : QDialog(parent) {
        setObjectName("DirSelectDialog");
    }
};

inline TDirSelectDialog* DirSelectDialog = nullptr;
