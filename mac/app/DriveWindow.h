#pragma once
// The drive dialog as built in English, before translation: the list of media (an icon column
// and a name column), the selected medium's bytes per sector and size, Help, Cancel and OK.

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

class DriveWindow : public QDialog {
public:
    DriveWindow();

    // Column identifiers, in the order of the columns.
    static constexpr int kIconColumn = 0;
    static constexpr int kTextColumn = 1;
    static QString columnIdentifier(int column);

    QTableWidget* oDeviceList;
    QPushButton* oStart;
    QLabel* oBytesPerSector;
    QLabel* oTotalSize;
    QPushButton* cancelButton;
    QPushButton* getHelp;

    // Asked instead of closing when the user closes the dialog (close box, Escape, Cancel).
    std::function<void()> onClose;

    void reject() override;
};
