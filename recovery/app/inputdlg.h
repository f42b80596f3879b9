#pragma once
// A one-line text question.

#include <QDialog>

class TInputForm : public QDialog {
public:
    explicit TInputForm(QWidget* parent = nullptr) : QDialog(parent) { setObjectName("InputForm"); }
};

inline TInputForm* InputForm = nullptr;
