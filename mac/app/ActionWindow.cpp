/*
 * Builds the start window in code: six buttons, each with an object name equal to its field, a
 * bold heading, the four actions in a two-by-two grid and Help and Options on a bottom row.
 * Closing the window runs the onClose hook before the close is accepted.
 */
#include "mac/app/ActionWindow.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The button has no parent here; adding it to a layout of the central widget later gives it one,
// and that parent owns it.
QPushButton* button(const char* text, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
}  // namespace

ActionWindow::ActionWindow() {
    setObjectName(QStringLiteral("ActionWindow"));
    setWindowTitle(QStringLiteral("$AppNameLong"));

    recoverPhotos = button("Recover Photos", "recoverPhotos");
    recoverVideos = button("Recover Videos", "recoverVideos");
    recoverFiles = button("Recover Files", "recoverFiles");
    eraseMedia = button("Erase Media", "eraseMedia");
    options = button("Options...", "options");
    getHelp = button("Help", "getHelp");
    for (QPushButton* action : {recoverPhotos, recoverVideos, recoverFiles, eraseMedia})
        action->setMinimumHeight(48);

    auto* central = new QWidget;
    auto* heading = new QLabel(QStringLiteral("What do you want to do?"));
    QFont big = heading->font();
    // The heading is 1.3 times the default point size, so 13 points becomes 16.9, and bold.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    heading->setFont(big);

    auto* actions = new QGridLayout;
    actions->addWidget(recoverPhotos, 0, 0);
    actions->addWidget(recoverVideos, 0, 1);
    actions->addWidget(recoverFiles, 1, 0);
    actions->addWidget(eraseMedia, 1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(getHelp);
    bottom->addStretch();
    bottom->addWidget(options);

    auto* layout = new QVBoxLayout(central);
    layout->addWidget(heading);
    layout->addLayout(actions);
    layout->addStretch();
    layout->addLayout(bottom);
    setCentralWidget(central);
    resize(460, 260);
}

// The hook runs first and the event is accepted whatever it does, so the window always closes.
void ActionWindow::closeEvent(QCloseEvent* event) {
    if (onClose)
        onClose();
    event->accept();
}
