#pragma once
// The properties of one found file.

#include <QDialog>

class TItemPropertiesDialog : public QDialog {
public:
    explicit TItemPropertiesDialog(QWidget* parent = nullptr) : QDialog(parent) {
        setObjectName("ItemPropertiesDialog");
    }
};

inline TItemPropertiesDialog* ItemPropertiesDialog = nullptr;
