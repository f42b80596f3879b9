/*
 * Builds the format help window in code: a read-only HTML view above a Format button on the left
 * and a Close button on the right, which is the default button.
 */
#include "mac/app/InfoWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

InfoWindow::InfoWindow() {
    setObjectName(QStringLiteral("InfoWindow"));
    setWindowTitle(QStringLiteral("Formatting Media"));
    oInfos = new QTextBrowser;
    oInfos->setObjectName(QStringLiteral("oInfos"));
    // The page is shown, never left: links are not followed inside the window.
    oInfos->setOpenLinks(false);
    oInfos->setOpenExternalLinks(false);
    formatButton = new QPushButton(QStringLiteral("Format..."));
    formatButton->setObjectName(QStringLiteral("formatButton"));
    closeButton = new QPushButton(QStringLiteral("Close"));
    closeButton->setObjectName(QStringLiteral("closeButton"));
    // As the default button, Close is what Enter presses, so Enter closes the window rather than
    // starting the formatting.
    closeButton->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(formatButton);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(oInfos);
    layout->addLayout(buttons);
    resize(560, 460);
}
