#pragma once
// The scan window as built in English, before translation: the device, the destination
// folder, the counters and the progress of a scan, and the thumbnails of the recovered files.
// Its controls carry the names of the controller's outlets.

#include <QMainWindow>
#include <functional>

class QAbstractScrollArea;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;

class MainWindow : public QMainWindow {
public:
    // Side of a thumbnail cell; the matrix has one column per full cell width of its view.
    static constexpr int kCellWidth = 100;
    static constexpr int kCellHeight = 100;
    static constexpr int kTitleHeight = 20;

    MainWindow();

    QTabWidget* oTabSheet;
    QLabel* oBytesPerSector;
    QLabel* oFilesRecovered;
    QLabel* oErrors;
    QLabel* oCurrSec;
    QLabel* oDrive;
    QProgressBar* oProgress;
    QLabel* oTotalSize;
    QPushButton* oCancelScan;
    QPushButton* oRescan;
    QListWidget* oMatrix;  // one cell per recovered file, row by row
    QLabel* oFolder;
    QAbstractScrollArea* oScrollView;  // the matrix's own view
    QPushButton* openFolder;
    QPushButton* exit;
    QPushButton* help;

    // Asked when the user closes the window: false keeps it open.
    std::function<bool()> onClose;
    std::function<void()> onResize;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
