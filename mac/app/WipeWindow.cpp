/*
 * Builds the application-modal erase window: a heading, a grid of medium facts, the progress bar,
 * the status line, and Cancel and Wipe at the bottom right, with Wipe as the default button. The
 * labels, bar and buttons are public, so the caller fills them in and connects the buttons.
 * showOutcome and clearOutcome set the bar and the status line together. Escape and closing the
 * window are routed through Cancel and onClose.
 */
#include "mac/app/WipeWindow.h"

#include "mac/app/NamedWidget.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

WipeWindow::WipeWindow() {
    setObjectName(QStringLiteral("WipeWindow"));
    setWindowTitle(QStringLiteral("Erase Media"));
    setWindowModality(Qt::ApplicationModal);

    oDrive = named(new QLabel, "oDrive");
    oBytesPerSector = named(new QLabel, "oBytesPerSector");
    oTotalSize = named(new QLabel, "oTotalSize");
    oProgress = named(new QProgressBar, "oProgress");
    oProgress->setRange(0, 100);
    oProgress->setValue(0);
    oStatus = named(new QLabel, "oStatus");
    oStatus->setWordWrap(true);
    oStatus->setTextFormat(Qt::PlainText);
    // Parented to the window but never added to a layout, so it stays hidden and takes no space.
    oErrors = named(new QLabel(this), "oErrors");
    oErrors->hide();
    oCurrSec = named(new QLabel(this), "oCurrSec");
    oCurrSec->hide();
    wipeButton = named(new QPushButton(QStringLiteral("Wipe")), "wipeButton");
    cancelButton = named(new QPushButton(QStringLiteral("Cancel")), "cancelButton");
    wipeButton->setDefault(true);

    // Widgets created without a parent become children of the window when their layouts are
    // installed on it below.
    auto* heading =
        new QLabel(QStringLiteral("Erasing overwrites every sector of the media with zeros."));
    heading->setWordWrap(true);

    auto* facts = new QGridLayout;
    facts->addWidget(new QLabel(QStringLiteral("Media:")), 0, 0);
    facts->addWidget(oDrive, 0, 1);
    facts->addWidget(new QLabel(QStringLiteral("Bytes per sector:")), 1, 0);
    facts->addWidget(oBytesPerSector, 1, 1);
    facts->addWidget(new QLabel(QStringLiteral("Size:")), 2, 0);
    facts->addWidget(oTotalSize, 2, 1);
    facts->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(wipeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(facts);
    layout->addWidget(oProgress);
    layout->addWidget(oStatus);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(460, 250);
}

void WipeWindow::closeEvent(QCloseEvent* event) {
    // While onClose is set, a close request leaves the window open and only runs the callback,
    // which decides whether to close.
    if (onClose) {
        event->ignore();
        onClose();
        return;
    }
    event->accept();
}

void WipeWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Escape runs whatever is connected to Cancel, as a click would, instead of the default
        // handling.
        cancelButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void WipeWindow::showOutcome(const QString& status, int percent) {
    oProgress->setValue(percent);
    oStatus->setText(status);
}

void WipeWindow::clearOutcome() {
    // An empty status and 0 percent, the state before an erase has ended.
    showOutcome(QString(), 0);
}
