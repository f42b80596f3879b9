#pragma once
// The folder picker: a tree of the folders of the machine with a combo box of the chosen
// folder's path, in step with each other, and a button that creates a new folder.

#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QTreeView;

class TDirSelectDialog : public QDialog {
public:
    explicit TDirSelectDialog(QWidget* parent = nullptr);

    // Shows the picker with the prompt, starting at the top folder; the FAT choice only when
    // asked for. True when the user confirmed; the folder is then in Directory.
    bool Execute(const QString& prompt, bool showFatChoice);

    // The chosen folder, without a guaranteed final '/'.
    QString Directory;
    // The FAT choice (0: the first FAT); meaningful only when it was shown.
    int FatNumber() const;

    // Moves the tree and the combo box to folder.
    void SelectFolder(const QString& folder);
    // The folder the combo box shows.
    QString ComboPath() const;

    // "&Create...": asks for a name and creates that folder in the shown one.
    void Button3Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void treeChanged();
    void comboChanged(int index);
    void showDirectoryLabel();

    QLabel* prompt_ = nullptr;
    QLabel* directory_ = nullptr;
    QComboBox* combo_ = nullptr;
    QTreeView* tree_ = nullptr;
    QFileSystemModel* model_ = nullptr;
    QLabel* fatLabel_ = nullptr;
    QComboBox* fatCombo_ = nullptr;
};

inline TDirSelectDialog* DirSelectDialog = nullptr;
