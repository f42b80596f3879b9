#pragma once
// The choice among the languages of the program folder, shown at start when no stored choice
// fits: the display names sorted, "English" preselected.

#include <QDialog>

class QListWidget;
class QPushButton;

class TLanguageDialog : public QDialog {
public:
    explicit TLanguageDialog(QWidget* parent = nullptr);

    // Lists the languages of the translation and shows the dialog modally. True when the user
    // confirmed with an entry selected, with that language's index in the translation's list.
    // False without showing anything when no language is listed.
    bool Execute(int& index);

private:
    QListWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};

inline TLanguageDialog* LanguageDialog = nullptr;
