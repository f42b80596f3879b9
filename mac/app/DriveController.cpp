/*
 * Runs the drive dialog: it fills the table from the device list, keeps the selection tied to one
 * medium across the timed reloads, and reports the selected device to the application controller.
 * The constructor detects and loads once. execute runs the refresh timer only while the modal
 * dialog is open, and each tick detects again and rebuilds every row. Closing or cancelling goes
 * through windowShouldClose, which ends the dialog with a false result.
 */
#include "mac/app/DriveController.h"

#include "mac/app/KEPController.h"
#include "mac/app/MediumSizeText.h"
#include "mac/app/TranslateStrings.h"
#include "mac/engine/GDeviceList.h"
#include "mac/engine/GStorageDevice.h"
#include "mac/engine/MacLog.h"
#include "mac/engine/MediumFacts.h"
#include "platform/base/ProgramPaths.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>

namespace {
// The image file is the program folder, then name, then ".png". A missing one is logged and gives
// a null pixmap, so its rows show no icon.
QPixmap bundleImage(const char* name) {
    const QString file =
        QString::fromStdString(platform::programFolder()) + QString::fromLatin1(name) + ".png";
    QPixmap image(file);
    if (image.isNull())
        MacLog(QStringLiteral("image missing: %1").arg(file));
    return image;
}
}  // namespace

DriveController::DriveController(KEPController* control)
    : KEPControl(control), devList(control->getDeviceList()) {
    devList->detectDevices();
    window_ = std::make_unique<DriveWindow>();
    translateStrings(window_.get());
    imgCD = bundleImage("icon-CD");
    imgOther = bundleImage("icon-removable");

    DriveWindow& w = *window_;
    QObject::connect(w.oStart, &QPushButton::clicked, [this] { okClick(); });
    QObject::connect(w.cancelButton, &QPushButton::clicked, [this] { window_->reject(); });
    QObject::connect(w.getHelp, &QPushButton::clicked, [this] { getHelpClick(); });
    QObject::connect(w.oDeviceList, &QTableWidget::itemSelectionChanged, [this] { tableClick(); });
    // The row that looks current (the list shows it framed once it has the focus) is the one
    // Enter chooses, also before a click or an arrow key has selected it.
    QObject::connect(w.oDeviceList, &QTableWidget::activated, [this](const QModelIndex& index) {
        if (index.isValid() && window_->oDeviceList->selectedRanges().isEmpty())
            window_->oDeviceList->selectRow(index.row());
    });
    w.onClose = [this] { windowShouldClose(); };
    reloadData();
}

DriveController::~DriveController() {
    window_->onClose = nullptr;
}

bool DriveController::execute() {
    MacLog(QStringLiteral("Starting timer..."));
    myTimer = std::make_unique<QTimer>();
    myTimer->setInterval(kRefreshMilliseconds);
    QObject::connect(myTimer.get(), &QTimer::timeout, [this] { timerProc(); });
    myTimer->start();

    // Each run starts with no result and OK disabled. Only okClick sets result to true, and OK is
    // enabled again only when a row with a device is selected.
    result = false;
    window_->oStart->setEnabled(false);
    window_->exec();

    myTimer->stop();
    myTimer.reset();
    window_->hide();
    if (!result)
        MacLog(QStringLiteral("DriveController: nothing selected"));
    return result;
}

int DriveController::numberOfRowsInTableView() const {
    return static_cast<int>(devList->count());
}

QVariant DriveController::objectValueForTableColumn(const QString& identifier, int row) const {
    if (row < 0)
        return {};
    const auto device = devList->getDevice(static_cast<std::size_t>(row));
    if (!device)
        return {};
    if (identifier == QLatin1String("text"))
        return QString::fromStdString(device->name());
    // Any identifier other than "text" gets the icon: the optical icon for an optical device, the
    // removable one for every other type.
    return device->type() == mac::kDeviceTypeOptical ? imgCD : imgOther;
}

QString DriveController::rowText(int row) const {
    const auto device = row < 0 ? nullptr : devList->getDevice(static_cast<std::size_t>(row));
    if (!device)
        return {};
    const QString size = MediumSizeText(device->totalSec(), device->bytesPerSector());
    const QString facts =
        mac::mediumFactsText(device->name(), devList->getFacts(static_cast<std::size_t>(row)));
    // The text is the name, a line break and the size text; only when the facts text is not empty
    // are three spaces and the facts in parentheses added.
    return objectValueForTableColumn(DriveWindow::columnIdentifier(DriveWindow::kTextColumn), row)
               .toString() +
           QLatin1Char('\n') + size +
           (facts.isEmpty() ? QString() : QStringLiteral("   (") + facts + QLatin1Char(')'));
}

void DriveController::tableClick() {
    // OK is disabled first, so every path that finds no device leaves it off.
    window_->oStart->setEnabled(false);
    const QList<QTableWidgetSelectionRange> ranges = window_->oDeviceList->selectedRanges();
    const int row = ranges.isEmpty() ? -1 : ranges.first().topRow();
    const auto device = row < 0 ? nullptr : devList->getDevice(static_cast<std::size_t>(row));
    if (!device) {
        selected_ = {};
        return;
    }
    window_->oStart->setEnabled(true);
    showSelection(row);
    selected_ = mediumOf(*device);
    KEPControl->setCurrDevice(device);
}

void DriveController::showSelection(int row) {
    const auto device = devList->getDevice(static_cast<std::size_t>(row));
    window_->oBytesPerSector->setText(QString::number(device->grossBytesPerSector()));
    window_->oTotalSize->setText(MediumSizeText(device->totalSec(), device->bytesPerSector()));
}

void DriveController::okClick() {
    result = true;
    window_->accept();
}

// Reached from the close box, Escape or Cancel through onClose. done(Rejected) ends exec without
// calling reject again, which would lead back here.
void DriveController::windowShouldClose() {
    MacLog(QStringLiteral("DriveController windowShouldClose"));
    result = false;
    window_->done(QDialog::Rejected);
}

void DriveController::getHelpClick() {
    KEPControl->showHelp();
}

void DriveController::timerProc() {
    devList->detectDevices();
    reloadData();
}

// A device with a kernel device number is keyed by its major and minor pair; one without it is
// keyed by its file path, with number left empty.
DriveController::Medium DriveController::mediumOf(const mac::GStorageDevice& device) {
    Medium m;
    m.chosen = true;
    if (const auto& number = device.deviceNumber())
        m.number = std::make_pair(number->major, number->minor);
    else
        m.path = device.filePath();
    return m;
}

bool DriveController::sameMedium(const Medium& a, const Medium& b) {
    // Both must be chosen and have equal numbers, and two empty numbers must also have equal
    // paths. Example: (8,16) against (8,16) matches whatever the paths, and (8,16) against an
    // empty number never does.
    return a.chosen && b.chosen && a.number == b.number && (a.number || a.path == b.path);
}

// The rows from the data source. The selection stays on the medium it stood for, found by its
// device number, wherever the medium's row is now; when the medium is gone nothing is selected and
// OK is disabled, so that the highlighted row is always the medium OK hands on.
void DriveController::reloadData() {
    QTableWidget& table = *window_->oDeviceList;
    // With signals blocked, clearing and reselecting do not call tableClick, so a reload neither
    // hands a device on nor changes OK by itself.
    const QSignalBlocker quiet(&table);
    table.clearSelection();
    table.clearContents();
    const int rows = numberOfRowsInTableView();
    table.setRowCount(rows);
    int selected = -1;
    for (int row = 0; row < rows; ++row) {
        auto* icon = new QTableWidgetItem;
        icon->setData(Qt::DecorationRole,
                      objectValueForTableColumn(
                          DriveWindow::columnIdentifier(DriveWindow::kIconColumn), row));
        table.setItem(row, DriveWindow::kIconColumn, icon);
        table.setItem(row, DriveWindow::kTextColumn, new QTableWidgetItem(rowText(row)));
        const auto device = devList->getDevice(static_cast<std::size_t>(row));
        if (device && sameMedium(selected_, mediumOf(*device)))
            selected = row;
    }
    if (selected >= 0) {
        table.selectRow(selected);
        return;
    }
    // Only a medium that was chosen and is now gone clears the facts and disables OK; with no
    // earlier choice nothing changes.
    if (selected_.chosen) {
        selected_ = {};
        window_->oStart->setEnabled(false);
        window_->oBytesPerSector->clear();
        window_->oTotalSize->clear();
    }
}
