#pragma once
// The About box of the program.

#include <QDialog>

class TAboutDialog : public QDialog {
public:
    explicit TAboutDialog(QWidget* parent = nullptr) : QDialog(parent) {
        setObjectName("AboutDialog");
    }
};

inline TAboutDialog* AboutDialog = nullptr;
