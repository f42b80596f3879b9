#pragma once
// The format-help window as built in English, before translation.

#include <QDialog>

class QPushButton;
class QTextBrowser;

class InfoWindow : public QDialog {
public:
    InfoWindow();

    QTextBrowser* oInfos;
    QPushButton* formatButton;
    QPushButton* closeButton;
};
