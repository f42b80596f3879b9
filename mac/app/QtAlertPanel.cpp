/*
 * Turns the program's alert requests into Qt message boxes. BuildAlertBox makes the box, and
 * ShowQtAlert runs it and maps the clicked button back to its index. ScopedQtAlertHandler routes
 * requests to ShowQtAlert while it lives.
 */
#include "mac/app/QtAlertPanel.h"

#include "mac/engine/Lang.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>

std::unique_ptr<QMessageBox> BuildAlertBox(const AlertRequest& request) {
    auto box = std::make_unique<QMessageBox>(QApplication::activeWindow());
    box->setObjectName(QStringLiteral("AlertPanel"));
    // The program's name in the title bar, as its other windows carry it.
    box->setWindowTitle(
        Lang::sharedInstance().localizedStringForKey(QStringLiteral("$AppNameShort")));
    box->setIcon(request.style == AlertStyle::Informational ? QMessageBox::Information
                                                            : QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(request.title);
    box->setInformativeText(request.message);
    const QStringList buttons =
        request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // Every button gets the accept role; which one was pressed is read back from alertIndex,
        // not from the role.
        QPushButton* button = box->addButton(buttons[i], QMessageBox::AcceptRole);
        button->setProperty("alertIndex", static_cast<int>(i));
        if (i == 0)
            box->setDefaultButton(button);
    }
    QFont bold = box->font();
    bold.setBold(true);
    // The title is bolded through the box's own text label when that is found; otherwise it keeps
    // the normal font.
    if (auto* label = box->findChild<QWidget*>(QStringLiteral("qt_msgbox_label")))
        label->setFont(bold);
    return box;
}

int ShowQtAlert(const AlertRequest& request) {
    auto box = BuildAlertBox(request);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    // With no clicked button the answer is 0, the default button's index.
    return clicked ? clicked->property("alertIndex").toInt() : 0;
}

ScopedQtAlertHandler::ScopedQtAlertHandler() {
    // setAlertHandler answers the handler it replaced. When there was one, it is put back at once,
    // and the destructor leaves it alone.
    if (AlertHandler previous = setAlertHandler(ShowQtAlert))
        setAlertHandler(std::move(previous));
    else
        installed_ = true;
}

ScopedQtAlertHandler::~ScopedQtAlertHandler() {
    if (installed_)
        setAlertHandler({});
}
