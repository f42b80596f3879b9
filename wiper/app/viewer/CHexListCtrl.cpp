#include "wiper/app/viewer/CHexListCtrl.h"

#include <QMouseEvent>

#include "wiper/engine/viewer/HexRows.h"
#include "wiper/engine/viewer/ViewerSectorReader.h"

namespace {

constexpr int kRows = 32;
constexpr int kCharacterWidth = 8;

}  // namespace

CHexListCtrl::CHexListCtrl(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumWidth(kCharacterWidth * kHexRowLength + 8);
}

void CHexListCtrl::SetSector(std::uint64_t sector) {
    m_baseOffset = sector * kViewerSectorSize;
}

void CHexListCtrl::ShowSector(std::span<const std::uint8_t> bytes) {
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
