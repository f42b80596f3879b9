#pragma once
// "About Tembrix Skarvel": the version, the maker's notice and the build description, with OK.
// GUI thread.
#include <QDialog>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
