/*
 * Tiles a resource bitmap over the client area.
 */
#include "wiper/app/dialogs/CBitmapDialog.h"

#include <QPainter>

#include "wiper/app/dialogs/DialogTexts.h"
#include "wiper/resources/BitmapResource.h"

CBitmapDialog::CBitmapDialog(std::uint32_t bitmapId, int templateId, QWidget* parent)
    : CDialog(parent), m_nBitmapId(bitmapId) {
    setWindowTitle(DialogTexts(templateId).title());
    if (const auto encoded = skarvel::FindBitmapResource(static_cast<int>(bitmapId)))
        m_bitmap.loadFromData(*encoded);
    // A missing id or undecodable data leaves the pixmap null, so the size stays 0 x 0 and
    // paintEvent falls back to the ordinary background.
    if (!m_bitmap.isNull()) {
        m_nWidth = m_bitmap.width();
        m_nHeight = m_bitmap.height();
    }
}

void CBitmapDialog::paintEvent(QPaintEvent* event) {
    if (m_nWidth <= 0 || m_nHeight <= 0) {
        CDialog::paintEvent(event);
        return;
    }
    // Row by row from the top-left corner; a client area smaller than the bitmap shows its
    // top-left part.
    QPainter painter(this);
    const QRect client = rect();
    // A 300-pixel-wide area with a 128-pixel bitmap gets tiles at x 0, 128 and 256, and the last
    // tile is cut off at the edge.
    for (int y = 0; y < client.height(); y += m_nHeight)
        for (int x = 0; x < client.width(); x += m_nWidth)
            painter.drawPixmap(x, y, m_bitmap);
}
