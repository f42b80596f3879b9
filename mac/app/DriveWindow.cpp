/*
 * Builds the drive dialog in code: a two-column table with hidden headers and no grid, one row
 * selectable at a time and no editing. Below it come the selected medium's facts, then Help,
 * Cancel and OK, with OK as the default button. Every reject of the dialog goes to the onClose
 * hook when one is set, and closes the dialog only when none is.
 */
#include "mac/app/DriveWindow.h"

#include "mac/app/NamedWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

DriveWindow::DriveWindow() {
    setObjectName(QStringLiteral("DriveWindow"));
    setWindowTitle(QStringLiteral("Select Media"));

    // The table starts with no rows; its controller sets the row count on each load.
    oDeviceList = named(new QTableWidget(0, 2), "oDeviceList");
    oDeviceList->horizontalHeader()->hide();
    oDeviceList->verticalHeader()->hide();
    oDeviceList->setShowGrid(false);
    oDeviceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    oDeviceList->setSelectionMode(QAbstractItemView::SingleSelection);
    oDeviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    oDeviceList->setIconSize(QSize(32, 32));
    // Two lines a row: the name, and the size and what the medium is.
    oDeviceList->verticalHeader()->setDefaultSectionSize(44);
    // Long names are shortened in the middle rather than wrapped onto more lines.
    oDeviceList->setTextElideMode(Qt::ElideMiddle);
    oDeviceList->setWordWrap(false);
    oDeviceList->horizontalHeader()->setSectionResizeMode(kIconColumn, QHeaderView::Fixed);
    // The icon column is fixed at 44 pixels, the same as the row height, and holds the 32-pixel
    // icons; the name column stretches over the rest.
    oDeviceList->horizontalHeader()->resizeSection(kIconColumn, 44);
    oDeviceList->horizontalHeader()->setStretchLastSection(true);

    oBytesPerSector = named(new QLabel, "oBytesPerSector");
    oTotalSize = named(new QLabel, "oTotalSize");
    oStart = named(new QPushButton(QStringLiteral("OK")), "oStart");
    cancelButton = named(new QPushButton(QStringLiteral("Cancel")), "cancelButton");
    getHelp = named(new QPushButton(QStringLiteral("Help")), "getHelp");
    oStart->setDefault(true);

    auto* facts = new QGridLayout;
    facts->addWidget(new QLabel(QStringLiteral("Bytes per sector:")), 0, 0);
    facts->addWidget(oBytesPerSector, 0, 1);
    facts->addWidget(new QLabel(QStringLiteral("Size:")), 1, 0);
    facts->addWidget(oTotalSize, 1, 1);
    facts->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(getHelp);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(oStart);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please select the media:")));
    layout->addWidget(oDeviceList);
    layout->addLayout(facts);
    layout->addLayout(buttons);
    resize(520, 400);
}

QString DriveWindow::columnIdentifier(int column) {
    // Every column other than kTextColumn is named "icon", not only kIconColumn.
    return column == kTextColumn ? QStringLiteral("text") : QStringLiteral("icon");
}

void DriveWindow::reject() {
    if (onClose)
        onClose();
    else
        QDialog::reject();
}
