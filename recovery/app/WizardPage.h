#pragma once
// What the two wizard pages (screen1, screen2) share: the picture down their left side and the
// font of their title.

class QLabel;
class QWidget;

// The picture of a wizard page, running down the whole page however large the window is.
QLabel* NewWizardPicture(QWidget* page);

// Makes a page's title large and bold.
void SetWizardTitleFont(QLabel* title);
