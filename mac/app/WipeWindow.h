#pragma once
// The erase window as built in English, before translation: the medium's name, bytes per
// sector and size, the progress bar, the line that tells how the last erase ended, Cancel and
// Wipe. Escape is Cancel. It is application-modal: while it is shown the other windows of the
// program wait.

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
    // How the last erase ended; empty before one has ended.
    QLabel* oStatus;
    // Outlets of the window that nothing writes; kept out of sight.
    QLabel* oErrors;
    QLabel* oCurrSec;
    QPushButton* wipeButton;
    QPushButton* cancelButton;

    // Asked instead of closing when the user closes the window.
    std::function<void()> onClose;

    // The bar at percent and the status line, as an erase ended.
    void showOutcome(const QString& status, int percent);
    // Bar and status line as before an erase.
    void clearOutcome();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
