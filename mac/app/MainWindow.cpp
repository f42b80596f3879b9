/*
 * Builds the scan window's widgets in English and lays them out. A single Scan tab holds a form of
 * medium details, a form of counters, a progress bar and the thumbnail matrix, with a row of
 * buttons below the tab. Each outlet gets its object name, so it can be found by that name. Close
 * and resize events are passed on to the onClose and onResize callbacks, which the owner sets.
 * When no onClose is set, the window always closes.
 */
#include "mac/app/MainWindow.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QPushButton* mainButton(const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// A value field starts empty and can be selected with the mouse, so the user can copy what the
// controller writes into it.
QLabel* field(const char* name) {
    auto* f = new QLabel;
    f->setObjectName(QString::fromLatin1(name));
    f->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return f;
}

QLabel* caption(const char* text) {
    return new QLabel(QString::fromUtf8(text));
}

}  // namespace

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("$AppNameLong"));

    oBytesPerSector = field("oBytesPerSector");
    oFilesRecovered = field("oFilesRecovered");
    oErrors = field("oErrors");
    oCurrSec = field("oCurrSec");
    oDrive = field("oDrive");
    oTotalSize = field("oTotalSize");
    oFolder = field("oFolder");
    // Folder paths can be long, so they wrap instead of widening the form.
    oFolder->setWordWrap(true);
    oProgress = new QProgressBar;
    oProgress->setObjectName(QStringLiteral("oProgress"));
    // Progress is shown in percent, from 0 to 100, and starts empty.
    oProgress->setRange(0, 100);
    oProgress->setValue(0);
    oCancelScan = mainButton("Cancel", "oCancelScan");
    oRescan = mainButton("New Scan", "oRescan");
    openFolder = mainButton("Open Folder", "openFolder");
    exit = mainButton("Quit", "exit");
    help = mainButton("Help", "help");

    oMatrix = new QListWidget;
    oMatrix->setObjectName(QStringLiteral("oMatrix"));
    // Icon mode with left-to-right flow, wrapping and Adjust resizing lays the cells out row by
    // row and re-flows them when the view's width changes. Static movement stops the user from
    // dragging cells around.
    oMatrix->setViewMode(QListView::IconMode);
    oMatrix->setFlow(QListView::LeftToRight);
    oMatrix->setWrapping(true);
    oMatrix->setResizeMode(QListView::Adjust);
    oMatrix->setMovement(QListView::Static);
    oMatrix->setUniformItemSizes(true);
    oMatrix->setGridSize(QSize(kCellWidth, kCellHeight));
    // With 100×100 cells and a 20-pixel title, the icon area is 92 wide and 76 high (100 − 20 −
    // 4), which leaves room for the file name under it.
    oMatrix->setIconSize(QSize(kCellWidth - 8, kCellHeight - kTitleHeight - 4));
    // Long file names lose their middle, so both the start and the extension stay visible.
    oMatrix->setTextElideMode(Qt::ElideMiddle);
    oMatrix->setSelectionMode(QAbstractItemView::SingleSelection);
    // The list widget scrolls by itself, so the scroll view outlet is the matrix itself.
    oScrollView = oMatrix;

    auto* media = new QFormLayout;
    media->addRow(caption("Drive:"), oDrive);
    media->addRow(caption("Size:"), oTotalSize);
    media->addRow(caption("Bytes per sector:"), oBytesPerSector);
    media->addRow(caption("Destination folder:"), oFolder);

    auto* counters = new QFormLayout;
    counters->addRow(caption("Sectors scanned:"), oCurrSec);
    counters->addRow(caption("Files recovered:"), oFilesRecovered);
    counters->addRow(caption("Read errors:"), oErrors);

    auto* status = new QWidget;
    auto* top = new QHBoxLayout;
    // The medium details get three parts of the row's width and the counters two.
    top->addLayout(media, 3);
    top->addLayout(counters, 2);
    auto* statusLayout = new QVBoxLayout(status);
    statusLayout->addLayout(top);
    statusLayout->addWidget(oProgress);
    // Stretch factor 1 gives the matrix all the spare height of the tab.
    statusLayout->addWidget(oMatrix, 1);

    oTabSheet = new QTabWidget;
    oTabSheet->setObjectName(QStringLiteral("oTabSheet"));
    oTabSheet->addTab(status, QStringLiteral("Scan"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addWidget(openFolder);
    buttons->addStretch();
    buttons->addWidget(oRescan);
    buttons->addWidget(oCancelScan);
    buttons->addWidget(exit);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(oTabSheet, 1);
    layout->addLayout(buttons);
    setCentralWidget(central);
    resize(640, 520);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // An onClose answer of false ignores the event, so the window stays open. With no callback,
    // the event is accepted.
    if (onClose && !onClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    // The base handling runs first on every resize. The callback is optional.
    QMainWindow::resizeEvent(event);
    if (onResize)
        onResize();
}
