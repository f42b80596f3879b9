#pragma once
// The choice among the languages of the program folder, shown when no stored choice fits.

#include <QDialog>

class TLanguageDialog : public QDialog {
public:
    explicit TLanguageDialog(QWidget* parent = nullptr) : QDialog(parent) {
        setObjectName("LanguageDialog");
    }
    // Shows the list of languages; true when the user confirmed, with the chosen list index.
    bool Execute(int& index) {
        index = -1;
        return false;
    }
};

inline TLanguageDialog* LanguageDialog = nullptr;
