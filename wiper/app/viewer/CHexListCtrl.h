#pragma once
// The 32 rows of one 512-byte sector: address, bytes in hexadecimal, bytes as characters, in a
// fixed-pitch font. Clicks select nothing. The keys that move through a document (arrows, Page
// Up and Down, Home, End) and the wheel move through the sectors instead: the rows hand them to
// the viewer's scroll bar. GUI thread.

#include <QAbstractSlider>
#include <QListWidget>
#include <QPointer>
#include <cstdint>
#include <span>
#include <vector>

class CHexListCtrl : public QListWidget {
public:
    explicit CHexListCtrl(QWidget* parent = nullptr);

    // The byte offset of the shown sector on the volume: sector x 512.
    void SetSector(std::uint64_t sector);
    // Shows a copy of the bytes as 32 rows.
    void ShowSector(std::span<const std::uint8_t> bytes);
    // The text of row r as it is drawn.
    QString RowText(int row) const;
    // The scroll bar that the keys and the wheel over the rows move.
    void SetScrollBar(QAbstractSlider* bar) { m_scrollBar = bar; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPointer<QAbstractSlider> m_scrollBar;
    std::vector<std::uint8_t> m_data;
    std::uint64_t m_baseOffset = 0;
};
