#include "mac/app/ActionController.h"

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
    for (QPushButton* action : {window_->recoverPhotos, window_->recoverVideos,
                                window_->recoverFiles, window_->eraseMedia})
        action->setEnabled(false);
    QObject::connect(window_->options, &QPushButton::clicked, [this] { optionsClick(); });
    QObject::connect(window_->getHelp, &QPushButton::clicked, [this] { getHelpClick(); });
    window_->onClose = [this] { windowShouldClose(); };
}

ActionController::~ActionController() {
    window_->onClose = nullptr;
}

void ActionController::show() {
    MacLog(QStringLiteral("show ActionController"));
    window_->show();
    window_->raise();
    window_->activateWindow();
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
