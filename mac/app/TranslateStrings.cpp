/*
 * Walks a widget tree and replaces each English text with its Lang lookup. Window, button,
 * group-box, menu and pop-up texts go through title(); label and tab texts go through label().
 * Menus and menu bars are walked through their actions, and all other widgets through their direct
 * child widgets.
 */
#include "mac/app/TranslateStrings.h"

#include "mac/engine/Lang.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>

namespace {

QString title(const QString& english) {
    return Lang::sharedInstance().localizedStringForKey(english);
}
QString label(const QString& english) {
    return Lang::sharedInstance().tableString(english);
}

void translateAction(QAction* action) {
    // An action that opens a submenu is translated as that menu, title and items included.
    if (QMenu* submenu = action->menu()) {
        translateStrings(submenu);
        return;
    }
    if (!action->isSeparator())
        action->setText(title(action->text()));
}

}  // namespace

void translateStrings(QObject* object) {
    if (object == nullptr)
        return;
    if (auto* action = qobject_cast<QAction*>(object)) {
        translateAction(action);
        return;
    }
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return;
    if (widget->isWindow() && !widget->windowTitle().isEmpty())
        widget->setWindowTitle(title(widget->windowTitle()));
    // At most one of these four texts applies to a widget, and labels with empty text, such as
    // picture labels, are left alone. Pop-up entries and tabs are checked separately below.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(title(button->text()));
    else if (auto* box = qobject_cast<QGroupBox*>(widget))
        box->setTitle(title(box->title()));
    else if (auto* text = qobject_cast<QLabel*>(widget); text && !text->text().isEmpty())
        text->setText(label(text->text()));
    else if (auto* menu = qobject_cast<QMenu*>(widget))
        menu->setTitle(title(menu->title()));
    if (auto* popUp = qobject_cast<QComboBox*>(widget))
        for (int i = popUp->count() - 1; i >= 0; --i)
            popUp->setItemText(i, title(popUp->itemText(i)));
    if (auto* tabs = qobject_cast<QTabWidget*>(widget))
        for (int i = tabs->count() - 1; i >= 0; --i)
            tabs->setTabText(i, label(tabs->tabText(i)));
    if (qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget)) {
        const QList<QAction*> items = widget->actions();
        for (auto it = items.crbegin(); it != items.crend(); ++it)
            translateAction(*it);
        // Menus and menu bars stop here, because their entries are actions, not child widgets.
        return;
    }
    // Child widgets that are windows of their own are skipped and have to be translated
    // separately.
    const QList<QWidget*> children = widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (auto it = children.crbegin(); it != children.crend(); ++it)
        if (!(*it)->isWindow())
            translateStrings(*it);
}
