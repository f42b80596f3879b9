#pragma once
// "About Tembrix Skarvel": the version, the maker's notice and the build description, with OK.
// GUI thread.
#include "wiper/app/dialogs/CDialog.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
