/*
 * Lays out the summary of a finished file wipe: six read-only fields with labels and units from
 * the IDD_SPACE_REPORT texts, a group holding the path list, and Close and Preview Cert buttons.
 * SetReportData stores the values, formats the time and asks the capacity query. OnInitDialog
 * copies the values into the fields, which it finds by their object names, and fills the list. The
 * paths are only pointed to, so the caller's list must outlive the dialog and any certificate
 * opened from it.
 */
#include "wiper/app/wipe/CSpaceReportDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "wiper/app/dialogs/DialogTexts.h"
#include "wiper/app/wipe/CReportDlg.h"
#include "wiper/app/wipe/PathListBox.h"
#include "wiper/engine/ProgressModel.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// Positions of the captions without id in the template.
constexpr int kDriveLabel = 0;
// Captions are looked up by their position among the template's captions that have no id; kNoUnit
// marks a row with no unit label.
constexpr int kCapacityLabel = 2;
constexpr int kCapacityUnit = 4;
constexpr int kSizeLabel = 5;
constexpr int kSizeUnit = 7;
constexpr int kBadLabel = 8;
constexpr int kBadUnit = 10;
constexpr int kMethodLabel = 11;
constexpr int kTimeLabel = 13;
constexpr int kGroup = 15;
constexpr int kNoUnit = -1;

// Capacity is shown in whole megabytes: 500107862016 bytes gives 476940.
constexpr std::uint64_t kMegabyte = 1024 * 1024;

}  // namespace

CSpaceReportDlg::CSpaceReportDlg(QWidget* parent, VolumeCapacityQuery capacity)
    : CDialog(parent), m_capacity(std::move(capacity)) {
    // "Preview Cert..." opens the certificate of this file wipe over the summary.
    m_preview = [this](const QString& target, const QString& method, std::uint32_t span,
                       std::uint32_t sizeKb, const QStringList* paths) {
        // The default opener shows a file certificate (not a drive one, title flag off) modally
        // over this dialog, with span passed as the elapsed seconds.
        CReportDlg report(this, false, false);
        report.SetReportData(target, method, span, sizeKb, paths);
        report.exec();
    };
    // Only the title here; each addField call reads its captions through a DialogTexts of its own.
    const DialogTexts texts(res::IDD_SPACE_REPORT);
    setWindowTitle(texts.title());

    auto* grid = new QGridLayout;
    addField(grid, 0, kDriveLabel, res::IDC_REPORT_DRIVE, kNoUnit);
    addField(grid, 1, kCapacityLabel, res::IDC_REPORT_CAPACITY, kCapacityUnit);
    addField(grid, 2, kSizeLabel, res::IDC_REPORT_SIZE, kSizeUnit);
    addField(grid, 3, kBadLabel, res::IDC_REPORT_BAD_SECTORS, kBadUnit);
    addField(grid, 4, kMethodLabel, res::IDC_REPORT_METHOD, kNoUnit);
    addField(grid, 5, kTimeLabel, res::IDC_REPORT_TIME, kNoUnit);
    grid->setColumnStretch(1, 1);

    auto* group = new QGroupBox(texts.textAt(kGroup), this);
    m_list = MakePathListBox(res::IDC_REPORT_PATHS, group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_list);

    auto* close = new QPushButton(texts.text(res::IDOK), this);
    close->setObjectName(QString::number(res::IDOK));
    auto* preview = new QPushButton(texts.text(res::IDC_PREVIEW_CERT), this);
    preview->setObjectName(QString::number(res::IDC_PREVIEW_CERT));
    // Preview is the default button and takes focus, so Enter opens the certificate; Close has
    // auto-default turned off.
    close->setAutoDefault(false);
    preview->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(preview, &QPushButton::clicked, this, &CSpaceReportDlg::OnPreviewCert);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(preview);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    // The template's size is widened to the layout's size hint wherever the hint is larger.
    resize(texts.pixelSize(*this).expandedTo(sizeHint()));
    preview->setFocus();
}

// The label goes in column 0, the field in column 1 (the column that stretches) and the unit in
// column 2. The field takes no focus, so focus stays on the buttons.
QLineEdit* CSpaceReportDlg::addField(QGridLayout* grid, int row, int labelPosition, int controlId,
                                     int unitPosition) {
    const DialogTexts texts(res::IDD_SPACE_REPORT);
    grid->addWidget(new QLabel(texts.textAt(labelPosition), this), row, 0);
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::number(controlId));
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(field, row, 1);
    if (unitPosition != kNoUnit)
        grid->addWidget(new QLabel(texts.textAt(unitPosition), this), row, 2);
    return field;
}

void CSpaceReportDlg::SetReportData(const QString& target, const QString& method,
                                    std::uint32_t span, std::uint32_t sizeKb,
                                    const QStringList* paths) {
    m_strDrive = target;
    m_strMethod = method;
    m_nSpan = span;
    m_nDeletedSize = sizeKb;
    m_paths = paths;
    // The time text is formatted once here, from zero to the span.
    m_strTime = ElapsedText(0, span);
    // A volume that cannot be asked shows 0 MB.
    const auto bytes = m_capacity ? m_capacity(target) : std::nullopt;
    // An empty query and a failed one both leave 0; otherwise the bytes are divided down to whole
    // megabytes.
    m_nCapacity = bytes ? static_cast<std::int32_t>(*bytes / kMegabyte) : 0;
}

void CSpaceReportDlg::OnInitDialog() {
    // Fields are found by object name, so one that is missing is skipped. The bad-sector count is
    // not set by SetReportData and shows its initial 0.
    const std::pair<int, QString> fields[] = {
        {res::IDC_REPORT_BAD_SECTORS, QString::number(m_nBadSectors)},
        {res::IDC_REPORT_SIZE, QString::number(m_nDeletedSize)},
        {res::IDC_REPORT_METHOD, m_strMethod},
        {res::IDC_REPORT_TIME, m_strTime},
        {res::IDC_REPORT_CAPACITY, QString::number(m_nCapacity)},
        {res::IDC_REPORT_DRIVE, m_strDrive},
    };
    for (const auto& [id, text] : fields)
        if (auto* field = findChild<QLineEdit*>(QString::number(id)))
            field->setText(text);
    FillPathList();
    if (auto* preview = findChild<QPushButton*>(QString::number(res::IDC_PREVIEW_CERT)))
        preview->setFocus();
}

void CSpaceReportDlg::FillPathList() {
    // Null or empty paths leave the list as it is; otherwise the list is cleared and refilled.
    if (m_paths != nullptr && !m_paths->isEmpty())
        FillPathListBox(m_list, *m_paths);
}

void CSpaceReportDlg::OnPreviewCert() {
    // An empty opener makes the button do nothing; the same pointer to the caller's list is passed
    // on.
    if (m_preview)
        m_preview(m_strDrive, m_strMethod, m_nSpan, m_nDeletedSize, m_paths);
}
