#pragma once
// A dialog whose background is a bitmap from the resources, repeated from the top-left corner
// over the whole client area. Static texts, buttons and the dialog itself show the bitmap
// behind them; edit fields and lists keep their own background. GUI thread.
//
// A bitmap id that names no bitmap leaves the size 0 x 0 and the dialog's ordinary background.

#include <QPixmap>
#include <cstdint>
#include "wiper/app/dialogs/CDialog.h"

class CBitmapDialog : public CDialog {
public:
    // Loads the bitmap at once (the language library in force is searched first) and takes the
    // title of the dialog template.
    CBitmapDialog(std::uint32_t bitmapId, int templateId, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

    std::uint32_t m_nBitmapId;
    QPixmap m_bitmap;
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
};
