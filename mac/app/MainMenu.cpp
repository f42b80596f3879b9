/*
 * Builds the menu bar with an application menu holding Options, a separator and Quit, and a Help
 * menu holding two help items. Every menu and item gets an object name, and the item pointers stay
 * in the bar's fields so they can be connected later.
 */
#include "mac/app/MainMenu.h"

#include <QAction>
#include <QMenu>

namespace {
// Adds one item with its English text and gives it an object name, so it can be found by that
// name.
QAction* item(QMenu* menu, const char* text, const char* name) {
    QAction* a = menu->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    return a;
}
}  // namespace

MainMenu::MainMenu() {
    setObjectName(QStringLiteral("MainMenu"));
    QMenu* app = addMenu(QStringLiteral("$AppNameShort"));
    app->setObjectName(QStringLiteral("applicationMenu"));
    optionsItem = item(app, "Options...", "optionsItem");
    app->addSeparator();
    quitItem = item(app, "Quit $AppNameShort", "quitItem");
    QMenu* help = addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    helpItem = item(help, "$AppNameShort Help", "helpItem");
    formatHelpItem = item(help, "Formatting Media", "formatHelpItem");
}
