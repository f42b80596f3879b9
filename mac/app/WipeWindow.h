#pragma once
// The erase window as built in English, before translation: the medium's name, bytes per
// sector and size, the progress bar, Cancel and Wipe. It is application-modal: while it is
// shown the other windows of the program wait.

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

class WipeWindow : public QWidget {
public:
    WipeWindow();

    QLabel* oDrive;
    QLabel* oBytesPerSector;
    QLabel* oTotalSize;
    QProgressBar* oProgress;
    // Outlets of the window that nothing writes; kept out of sight.
    QLabel* oErrors;
    QLabel* oCurrSec;
    QPushButton* wipeButton;
    QPushButton* cancelButton;

    // Asked instead of closing when the user closes the window.
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
};
