/*
 * Shows one sector as a fixed number of text rows, each rendered by HexRowText from a copy of the
 * bytes, and reroutes input. Mouse presses and moves are swallowed, so nothing is selected or
 * dragged. Moving keys and the wheel go to the scroll bar given by SetScrollBar; without that bar,
 * they fall back to the list's own handling.
 */
#include "wiper/app/viewer/CHexListCtrl.h"

#include <optional>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "wiper/engine/viewer/HexRows.h"
#include "wiper/engine/viewer/ViewerSectorReader.h"

namespace {

constexpr int kRows = 32;
constexpr int kCharacterWidth = 8;

// The move through the sectors a key asks for; none for any other key.
std::optional<QAbstractSlider::SliderAction> sectorMoveOf(int key) {
    switch (key) {
        case Qt::Key_Up:
            return QAbstractSlider::SliderSingleStepSub;
        case Qt::Key_Down:
            return QAbstractSlider::SliderSingleStepAdd;
        case Qt::Key_PageUp:
            return QAbstractSlider::SliderPageStepSub;
        case Qt::Key_PageDown:
            return QAbstractSlider::SliderPageStepAdd;
        case Qt::Key_Home:
            return QAbstractSlider::SliderToMinimum;
        case Qt::Key_End:
            return QAbstractSlider::SliderToMaximum;
        default:
            return std::nullopt;
    }
}

}  // namespace

CHexListCtrl::CHexListCtrl(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for kHexRowLength characters at kCharacterWidth pixels each, plus 8.
    setMinimumWidth(kCharacterWidth * kHexRowLength + 8);
}

void CHexListCtrl::SetSector(std::uint64_t sector) {
    // For example, sector 3 gives 3 × kViewerSectorSize, which is 1536 with 512-byte sectors; this
    // offset is what HexRowText prints as row addresses.
    m_baseOffset = sector * kViewerSectorSize;
}

void CHexListCtrl::ShowSector(std::span<const std::uint8_t> bytes) {
    // The bytes are copied before the rows are built, because RowText reads m_data; the caller's
    // span need not outlive this call.
    m_data.assign(bytes.begin(), bytes.end());
    clear();
    for (int row = 0; row < kRows; ++row)
        addItem(RowText(row));
}

QString CHexListCtrl::RowText(int row) const {
    return HexRowText(m_data, m_baseOffset, row);
}

void CHexListCtrl::mousePressEvent(QMouseEvent* event) {
    // A press only takes the mouse; right presses are swallowed.
    event->accept();
}

void CHexListCtrl::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void CHexListCtrl::keyPressEvent(QKeyEvent* event) {
    QAbstractSlider* bar = m_scrollBar.data();
    const std::optional<QAbstractSlider::SliderAction> move = sectorMoveOf(event->key());
    // Shift, Ctrl or Alt with a moving key, an unmapped key, or a missing bar leaves the key to
    // the list. The keypad modifier alone is allowed so that numeric-pad arrows also move.
    if (bar == nullptr || !move || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QListWidget::keyPressEvent(event);
        return;
    }
    // Steps or pages the bar, or sends it to an end, as clicking its arrows or track would.
    bar->triggerAction(*move);
    event->accept();
}

void CHexListCtrl::wheelEvent(QWheelEvent* event) {
    // The wheel turns the scroll bar as it does over the bar itself.
    if (QAbstractSlider* bar = m_scrollBar.data()) {
        // The same event is delivered to the bar synchronously, and the list's own rows never
        // scroll.
        QCoreApplication::sendEvent(bar, event);
        return;
    }
    QListWidget::wheelEvent(event);
}
