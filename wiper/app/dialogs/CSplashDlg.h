#pragma once
// The splash window of the start: bitmap 162 on a borderless window on top of all others,
// exactly as large as the bitmap plus the dialog frame. GUI thread.
#include "wiper/app/dialogs/CBitmapDialog.h"

class CSplashDlg : public CBitmapDialog {
public:
    CSplashDlg();

protected:
    // Sizes the window to the bitmap at its top-left corner, when it is first shown.
    void OnInitDialog() override;
};
