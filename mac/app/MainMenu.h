#pragma once
// The main menu as built in English, before translation. Its items are connected by the
// application controller.

#include <QMenuBar>

class QAction;

class MainMenu : public QMenuBar {
public:
    MainMenu();

    QAction* optionsItem;
    QAction* quitItem;
    QAction* helpItem;
    QAction* formatHelpItem;
};
