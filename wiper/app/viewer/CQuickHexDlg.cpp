/*
 * Shows one sector of a volume's medium at a time in a hex list, with a vertical bar that spans
 * the whole medium. The constructor only builds the widgets. OnInitDialog reads the sector count,
 * derives the sectors per bar position (m_nStep) and the bar's range, and shows sector 0.
 * OnVScroll turns each bar action into a new current sector and keeps the thumb in line with it.
 * ShowCurrentSector then reads that sector through the reader into the shared buffer and hands it
 * to the list.
 */
#include "wiper/app/viewer/CQuickHexDlg.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>

#include "wiper/app/dialogs/AfxMessageBox.h"
#include "wiper/app/dialogs/DialogTexts.h"
#include "wiper/app/viewer/CHexListCtrl.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// Positions of the controls without id in the template.
constexpr int kTotalCaptionPosition = 3;
constexpr int kOpenedCaptionPosition = 5;
// Scroll positions the bar offers at most; larger volumes move several sectors per position.
constexpr std::uint64_t kScrollPositions = 32000;

}  // namespace

CQuickHexDlg::CQuickHexDlg(QString root, SourceOf sourceOf, QWidget* parent,
                           SectorCountOf sectorCountOf)
    : CDialog(parent),
      m_strRoot(std::move(root)),
      m_sourceOf(std::move(sourceOf)),
      m_sectorCountOf(std::move(sectorCountOf)) {
    const DialogTexts texts(res::IDD_QUICK_HEX);
    setWindowTitle(texts.title());

    m_list = new CHexListCtrl(this);
    m_list->setObjectName(QString::number(res::IDC_HEX_LIST));
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // 8 points at the screen's resolution, as the rows were laid out for: 12 pixels at 96 dpi.
    fixed.setPixelSize(8 * logicalDpiY() / 64);
    m_list->setFont(fixed);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QString::number(res::IDC_HEX_SCROLL));
    m_count = new QLabel(texts.text(res::IDC_SECTOR_COUNT), this);
    m_count->setObjectName(QString::number(res::IDC_SECTOR_COUNT));
    m_count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_read = new QLabel(texts.text(res::IDC_SECTOR_READ), this);
    m_read->setObjectName(QString::number(res::IDC_SECTOR_READ));
    m_read->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* close = new QPushButton(texts.text(res::IDCANCEL), this);
    close->setObjectName(QString::number(res::IDCANCEL));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* rows = new QHBoxLayout;
    rows->setSpacing(0);
    rows->addWidget(m_list, 1);
    rows->addWidget(m_scroll);
    auto* figures = new QGridLayout;
    figures->addWidget(new QLabel(texts.textAt(kTotalCaptionPosition), this), 0, 0);
    figures->addWidget(m_count, 0, 1);
    figures->addWidget(new QLabel(texts.textAt(kOpenedCaptionPosition), this), 1, 0);
    figures->addWidget(m_read, 1, 1);
    figures->setColumnStretch(2, 1);
    figures->addWidget(close, 0, 3, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rows, 1);
    layout->addLayout(figures);
    const QFontMetrics metrics(fixed);
    // Room for 32 text lines of the fixed font, plus the list's frame on both sides and a small
    // margin.
    m_list->setMinimumHeight(32 * metrics.height() + 2 * m_list->frameWidth() + 8);

    connect(m_scroll, &QScrollBar::actionTriggered, this, &CQuickHexDlg::OnVScroll);
    m_list->SetScrollBar(m_scroll);
}

void CQuickHexDlg::OnInitDialog() {
    const std::optional<std::uint64_t> count = m_sectorCountOf(m_strRoot);
    // With no count, m_nStep stays 0, so OnVScroll ignores every later bar action and the view
    // stays empty.
    if (!count) {
        AfxMessageBox(QStringLiteral("Unable to read media"));
        return;
    }
    m_nSectorCount = *count;
    m_count->setText(QString::number(m_nSectorCount));
    m_read->setText(QStringLiteral("0"));
    // The positions run from sector 0 to the last one, count - 1.
    if (m_nSectorCount < kScrollPositions) {
        m_nStep = 1;
        // The guard keeps count - 1 from wrapping on an empty medium: a count of 0 gives a range
        // of 0.
        m_nRange = static_cast<int>(m_nSectorCount > 0 ? m_nSectorCount - 1 : 0);
    } else {
        // Integer division, for example 100000 sectors: step 3 and range 32000, so position 31999
        // shows sector 95997 and position 32000 shows sector 99999.
        m_nStep = m_nSectorCount / kScrollPositions;
        m_nRange = static_cast<int>(kScrollPositions);
    }
    m_scroll->setRange(0, m_nRange);
    m_scroll->setValue(0);
    m_list->SetSector(0);
    // With no source function the reader gets an empty drive name.
    m_reader.SetViewerDrive(m_sourceOf ? m_sourceOf(m_strRoot) : QString());
    m_reader.g_viewerSector = 0;
    // Only a failed open raises a message; any other result still passes the buffer to the list.
    if (m_reader.ReadViewerSector(m_buffer) == SectorReadResult::OpenFailed)
        AfxMessageBox(QStringLiteral("Failed !"));
    setWindowTitle(QStringLiteral("Quick Hex  [%1]").arg(m_strRoot));
    m_list->ShowSector(m_buffer);
}

void CQuickHexDlg::OnVScroll(int action) {
    // Step 0 means OnInitDialog found no sector count.
    if (m_nStep == 0)
        return;
    switch (action) {
        case QAbstractSlider::SliderMove:
            // The thumb at the end of the bar shows the last sector.
            m_nCurrentSector =
                m_scroll->sliderPosition() >= m_nRange
                    ? LastSector()
                    : std::min(LastSector(),
                               m_nStep * static_cast<std::uint64_t>(m_scroll->sliderPosition()));
            break;
        // The window shows one whole sector: a page is one sector.
        case QAbstractSlider::SliderSingleStepAdd:
        case QAbstractSlider::SliderPageStepAdd:
            // The bar has already moved its thumb by its own step when this runs. At either end
            // the sector stays put and the thumb is set back to match it.
            if (m_nCurrentSector >= LastSector()) {
                m_scroll->setSliderPosition(SliderPositionOf(m_nCurrentSector));
                return;
            }
            ++m_nCurrentSector;
            break;
        case QAbstractSlider::SliderSingleStepSub:
        case QAbstractSlider::SliderPageStepSub:
            if (m_nCurrentSector == 0) {
                m_scroll->setSliderPosition(SliderPositionOf(m_nCurrentSector));
                return;
            }
            --m_nCurrentSector;
            break;
        case QAbstractSlider::SliderToMinimum:
            m_nCurrentSector = 0;
            break;
        case QAbstractSlider::SliderToMaximum:
            m_nCurrentSector = LastSector();
            break;
        default:
            // Actions not listed here change no sector; they only put the thumb back where the
            // current sector lies.
            m_scroll->setSliderPosition(SliderPositionOf(m_nCurrentSector));
            return;
    }
    // While dragging, the thumb stays where the user holds it. Every other action places the thumb
    // from the sector, because one sector moves less than one position when the step is above 1.
    if (action != QAbstractSlider::SliderMove)
        m_scroll->setSliderPosition(SliderPositionOf(m_nCurrentSector));
    ShowCurrentSector();
}

std::uint64_t CQuickHexDlg::LastSector() const {
    return m_nSectorCount > 0 ? m_nSectorCount - 1 : 0;
}

int CQuickHexDlg::SliderPositionOf(std::uint64_t sector) const {
    // The last sector always maps to the range's end. Other sectors divide by the step and are
    // clamped, for example 50000 / 3 = 16666.
    if (sector >= LastSector())
        return m_nRange;
    return static_cast<int>(std::min<std::uint64_t>(sector / m_nStep, m_nRange));
}

void CQuickHexDlg::ShowCurrentSector() {
    m_list->SetSector(m_nCurrentSector);
    m_reader.g_viewerSector = m_nCurrentSector;
    // Same handling as the first read: only a failed open is reported, and the list is refreshed
    // either way.
    if (m_reader.ReadViewerSector(m_buffer) == SectorReadResult::OpenFailed)
        AfxMessageBox(QStringLiteral("Failed !"));
    m_list->ShowSector(m_buffer);
    m_read->setText(QString::number(m_nCurrentSector));
}
