/*
 * Builds the fixed-width gradient label for a wizard page's left side and enlarges a title's font.
 */
#include "recovery/app/WizardPage.h"

#include <QFont>
#include <QLabel>

QLabel* NewWizardPicture(QWidget* page) {
    auto* picture = new QLabel(page);
    picture->setObjectName("Image1");
    picture->setMinimumSize(180, 300);
    picture->setMaximumWidth(180);
    // The equal minimum and maximum width fix it at 180 pixels. Vertically it grows from 300
    // pixels with the page.
    picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    picture->setStyleSheet(
        "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1d4f91, stop:1 #6fa8dc);");
    return picture;
}

void SetWizardTitleFont(QLabel* title) {
    QFont font = title->font();
    // For example, a 10 point title becomes 16 points.
    font.setPointSize(font.pointSize() + 6);
    font.setBold(true);
    title->setFont(font);
}
