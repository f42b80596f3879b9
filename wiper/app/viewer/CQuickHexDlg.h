#pragma once
// "Quick Hex": the raw sectors of the volume of the current folder, one 512-byte sector at a
// time, with a scroll bar through the whole volume. Modeless; each viewer reads its own volume,
// read-only. GUI thread.

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "wiper/app/dialogs/CDialog.h"
#include "wiper/engine/viewer/ViewerSectorReader.h"

class CHexListCtrl;
class QLabel;
class QScrollBar;

class CQuickHexDlg : public CDialog {
public:
    // The device node or image file of the volume mounted at a root; empty when none.
    using SourceOf = std::function<QString(const QString& root)>;

    // The size of the medium of the volume mounted at a root in 512-byte sectors; nothing when
    // unknown.
    using SectorCountOf = std::function<std::optional<std::uint64_t>(const QString& root)>;

    // root: the mount point of the volume.
    CQuickHexDlg(QString root, SourceOf sourceOf, QWidget* parent = nullptr,
                 SectorCountOf sectorCountOf = VolumeSectorCount);

    std::uint64_t SectorCount() const { return m_nSectorCount; }
    std::uint64_t CurrentSector() const { return m_nCurrentSector; }
    std::uint64_t Step() const { return m_nStep; }

protected:
    void OnInitDialog() override;

private:
    void OnVScroll(int action);
    void ShowCurrentSector();
    // The last sector of the medium (count - 1) and the bar position that shows a sector.
    std::uint64_t LastSector() const;
    int SliderPositionOf(std::uint64_t sector) const;

    QString m_strRoot;
    SourceOf m_sourceOf;
    SectorCountOf m_sectorCountOf;
    ViewerSectorReader m_reader;
    std::array<std::uint8_t, kViewerSectorSize> m_buffer{};
    std::uint64_t m_nSectorCount = 0;
    std::uint64_t m_nStep = 0;
    int m_nRange = 0;
    std::uint64_t m_nCurrentSector = 0;

    CHexListCtrl* m_list;
    QScrollBar* m_scroll;
    QLabel* m_count;
    QLabel* m_read;
};
