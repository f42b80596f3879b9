#pragma once
// "Select Language": fifteen languages as radio buttons, none chosen at start. A click chooses
// a language for this run; OK also stores it as the user's language. GUI thread.
#include <cstdint>
#include "wiper/app/dialogs/CDialog.h"

class CLanguageDlg : public CDialog {
public:
    explicit CLanguageDlg(QWidget* parent = nullptr);

    // The code of the language clicked last; English until one is clicked.
    std::int32_t m_nCode;

protected:
    // Stores m_nCode as "LanguageBaseId" and ends the dialog with 0.
    void OnOK();
};
