/*
 * Wires the start window's buttons to the controller and turns each action into a modal drive
 * choice followed by a scan or an erase on the application controller. The constructor connects
 * all six buttons to their handlers and ties closing the window to quitting the program. runAction
 * hides the start window while the drive dialog runs, and shows it again when no medium was
 * chosen. The chosen medium reaches the application controller from the drive dialog itself, so
 * runAction only decides between a scan kind and the erase.
 */
#include "mac/app/ActionController.h"

#include "mac/app/DriveController.h"
#include "mac/app/KEPController.h"
#include "mac/app/TranslateStrings.h"
#include "mac/engine/MacLog.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QPushButton>

ActionController::ActionController(KEPController* control, QMenuBar* mainMenu)
    : KEPControl(control), window_(std::make_unique<ActionWindow>()) {
    MacLog(QStringLiteral("init ActionController"));
    translateStrings(window_.get());
    if (mainMenu)
        window_->setMenuBar(mainMenu);
    QObject::connect(window_->recoverPhotos, &QPushButton::clicked,
                     [this] { recoverPhotosClick(); });
    QObject::connect(window_->recoverVideos, &QPushButton::clicked,
                     [this] { recoverVideosClick(); });
    QObject::connect(window_->recoverFiles, &QPushButton::clicked, [this] { recoverFilesClick(); });
    QObject::connect(window_->eraseMedia, &QPushButton::clicked, [this] { eraseMediaClick(); });
    QObject::connect(window_->options, &QPushButton::clicked, [this] { optionsClick(); });
    QObject::connect(window_->getHelp, &QPushButton::clicked, [this] { getHelpClick(); });
    window_->onClose = [this] { windowShouldClose(); };
}

// The window is destroyed after this body, because members go after the destructor runs, so its
// close hook is dropped first and cannot call into a controller that is being torn down.
ActionController::~ActionController() {
    window_->onClose = nullptr;
}

void ActionController::show() {
    MacLog(QStringLiteral("show ActionController"));
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void ActionController::recoverPhotosClick() {
    runAction(0);
}

void ActionController::recoverVideosClick() {
    runAction(1);
}

void ActionController::recoverFilesClick() {
    runAction(2);
}

void ActionController::eraseMediaClick() {
    runAction(-1);
}

// Example: recoverVideosClick passes 1, so once a medium is chosen the controller gets scan type 1
// and starts a scan. eraseMediaClick passes -1, which fails the scanType >= 0 test and starts the
// erase instead.
void ActionController::runAction(int scanType) {
    bool chosen = false;
    {
        DriveController drives(KEPControl);
        window_->hide();
        chosen = drives.execute();
    }
    if (!chosen) {
        window_->show();
        window_->raise();
        window_->activateWindow();
        return;
    }
    if (scanType >= 0) {
        KEPControl->setScanType(scanType);
        KEPControl->startScan();
    } else {
        KEPControl->startWipe();
    }
}

void ActionController::optionsClick() {
    MacLog(QStringLiteral("options click"));
    KEPControl->showOptions();
}

void ActionController::getHelpClick() {
    KEPControl->showHelp();
}

void ActionController::windowShouldClose() {
    MacLog(QStringLiteral("windowShouldClose..."));
    QCoreApplication::quit();
}
