/*
 * Lets the user pick a wipe method from the engine's list, see its description and level, and set
 * a pass count for the random-write method. OnInitDialog measures the write speed, fills the
 * method list and preselects either this run's choice or the engine's default. Choosing a method
 * refreshes the details and shows or hides the pass row. accept stores the result in one of two
 * places. With "set as default" checked it becomes the engine's default method and the profile's
 * pass count; otherwise it is kept as this run's choice in the shared SessionMethod.
 */
#include "wiper/app/wipe/CDeleteTypeDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/desktop/Profile.h"
#include "wiper/app/dialogs/DialogTexts.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/methods/SessionMethod.h"
#include "wiper/engine/methods/WriteSpeedProbe.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// Positions of the controls without id in the template.
constexpr int kDetailsPosition = 7;
constexpr int kDescriptionCaptionPosition = 8;
constexpr int kLevelCaptionPosition = 10;
constexpr int kTimeCaptionPosition = 12;

// Profile section and entry that hold the stored pass count for the random-write method.
const QString kPassSection = QStringLiteral("Pass Number");
const QString kPassEntry = QStringLiteral("Passes");

QLabel* MakeStatic(const QString& text, int id, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Captions built with id 0 get no object name, so lookups by id never find them.
    if (id != 0)
        label->setObjectName(QString::number(id));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

CDeleteTypeDlg::CDeleteTypeDlg(bool offerDefault, CWipeEngine& engine, SessionMethod& session,
                               platform::Profile& profile, QString probeFolder, QWidget* parent)
    : CDialog(parent),
      m_engine(engine),
      m_bOfferDefault(offerDefault),
      m_session(session),
      m_profile(profile),
      m_probeFolder(std::move(probeFolder)) {
    const DialogTexts texts(res::IDD_DELETE_TYPE);
    setWindowTitle(texts.title());

    m_methodLabel = MakeStatic(texts.text(res::IDC_METHOD_LABEL), res::IDC_METHOD_LABEL, this);
    // A list without edit field: the selection is always one of the methods.
    m_methods = new QComboBox(this);
    m_methods->setObjectName(QString::number(res::IDC_METHOD_COMBO));
    m_passesLabel = MakeStatic(texts.text(res::IDC_PASSES_LABEL), res::IDC_PASSES_LABEL, this);
    m_passesLabel->setWordWrap(false);
    m_passes = new QComboBox(this);
    m_passes->setObjectName(QString::number(res::IDC_PASSES_LIST));
    m_passes->addItems(texts.text(res::IDC_PASSES_LIST).split(QLatin1Char('\n')));
    // No pass count is selected until ShowPassesRow picks one.
    m_passes->setCurrentIndex(-1);

    auto* details = new QGroupBox(texts.textAt(kDetailsPosition), this);
    m_description = MakeStatic(texts.text(res::IDC_DESCRIPTION), res::IDC_DESCRIPTION, details);
    m_level = MakeStatic(texts.text(res::IDC_LEVEL), res::IDC_LEVEL, details);
    m_time = MakeStatic(texts.text(res::IDC_TIME), res::IDC_TIME, details);
    auto* timeCaption = MakeStatic(texts.textAt(kTimeCaptionPosition), 0, details);
    // The time row is filled but never shown.
    timeCaption->hide();
    m_time->hide();
    auto* grid = new QGridLayout(details);
    grid->addWidget(MakeStatic(texts.textAt(kDescriptionCaptionPosition), 0, details), 0, 0);
    grid->addWidget(m_description, 0, 1);
    grid->addWidget(MakeStatic(texts.textAt(kLevelCaptionPosition), 0, details), 1, 0);
    grid->addWidget(m_level, 1, 1);
    grid->addWidget(timeCaption, 2, 0);
    grid->addWidget(m_time, 2, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);

    auto* passesRow = new QHBoxLayout;
    passesRow->addWidget(m_passesLabel);
    passesRow->addWidget(m_passes);
    passesRow->addStretch(1);

    m_setDefault = new QCheckBox(texts.text(res::IDC_SET_AS_DEFAULT), this);
    m_setDefault->setObjectName(QString::number(res::IDC_SET_AS_DEFAULT));
    auto* ok = new QPushButton(texts.text(res::IDOK), this);
    ok->setObjectName(QString::number(res::IDOK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(texts.text(res::IDCANCEL), this);
    cancel->setObjectName(QString::number(res::IDCANCEL));
    connect(ok, &QPushButton::clicked, this, &CDeleteTypeDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_setDefault);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_methodLabel);
    layout->addWidget(m_methods);
    layout->addLayout(passesRow);
    layout->addWidget(details, 1);
    layout->addLayout(buttons);
    // Opens at the template's pixel size, but never smaller than the layout needs.
    resize(texts.pixelSize(*this).expandedTo(sizeHint()));

    // activated fires only on the user's choices, so OnInitDialog calls OnSelEndOkMethod itself
    // after it fills the list.
    connect(m_methods, &QComboBox::activated, this, [this] { OnSelEndOkMethod(); });
}

void CDeleteTypeDlg::OnInitDialog() {
    MeasureWriteSpeed(m_profile, m_probeFolder);
    m_nMethod = m_engine.GetDefaultMethod();
    m_methodLabel->setText(skarvel::LoadResString(res::IDS_SELECT_DELETE_TYPE));
    // A choice made earlier in this run takes precedence over the stored default.
    const int chosen = m_session.m_bSessionMethod ? m_session.m_nSessionMethod : m_nMethod;
    m_methods->clear();
    for (int i = 0; i < m_engine.GetMethodCount(); ++i) {
        // Each item carries its method index as data; SelectedMethod reads it back.
        m_methods->addItem(m_engine.GetMethodName(i), i);
        // If chosen is outside the list, the combo box keeps the first item, which it selects on
        // the first addItem.
        if (i == chosen)
            m_methods->setCurrentIndex(i);
    }
    OnSelEndOkMethod();
    m_setDefault->setEnabled(true);
    // Pre-checked only when a default may be offered and this run's method index is 0.
    m_setDefault->setChecked(m_bOfferDefault && m_session.m_nSessionMethod == 0);
    ShowPassesRow();
}

int CDeleteTypeDlg::SelectedMethod() const {
    const QVariant item = m_methods->currentData();
    return item.isValid() ? item.toInt() : m_nMethod;
}

void CDeleteTypeDlg::OnSelEndOkMethod() {
    m_nMethod = SelectedMethod();
    ShowPassesRow();
    const auto& methods = m_engine.Methods();
    // An index outside the engine's list leaves the previous description, level and time in place.
    if (m_nMethod < 0 || static_cast<std::size_t>(m_nMethod) >= methods.size())
        return;
    const CWipeMethod& method = *methods[static_cast<std::size_t>(m_nMethod)];
    m_strDescription = method.GetDescription();
    m_strLevel = method.GetLevelText();
    // Whole seconds for 100 MB.
    const std::uint64_t s = method.GetEstimatedTime() / 10;
    // For example, an estimate of 45000 gives s = 4500, which is formatted as 1 h, 15 min, 0 s.
    m_strTime = skarvel::FormatResString(res::IDS_DURATION, {s / 3600, (s % 3600) / 60, s % 60});
    m_description->setText(m_strDescription);
    m_level->setText(m_strLevel);
    m_time->setText(m_strTime);
}

void CDeleteTypeDlg::ShowPassesRow() {
    // Only the random-write method uses a pass count.
    if (m_nMethod != kRandomWriteMethod) {
        m_passes->hide();
        m_passesLabel->hide();
        return;
    }
    m_passes->show();
    m_passesLabel->setText(skarvel::LoadResString(res::IDS_CHOOSE_PASSES));
    m_passesLabel->show();
    if (!m_session.m_bSessionMethod) {
        // The stored count, or 0 when the profile has none.
        m_nPasses = m_profile.GetProfileInt(kPassSection, kPassEntry, 0);
        // 0 selects the first item; a count above nine or below zero selects none.
        const int item = m_nPasses > 0 ? m_nPasses - 1 : (m_nPasses == 0 ? 0 : -1);
        m_passes->setCurrentIndex(item < m_passes->count() ? item : -1);
    } else if (m_session.m_nSessionPasses > 0) {
        const int item = m_session.m_nSessionPasses - 1;
        m_passes->setCurrentIndex(item < m_passes->count() ? item : -1);
    } else {
        // This run has no pass count of its own: the count held by the dialog is used as an index
        // as it stands, and -1 clears the selection.
        m_passes->setCurrentIndex(m_nPasses < m_passes->count() ? m_nPasses : -1);
    }
}

void CDeleteTypeDlg::accept() {
    m_nMethod = SelectedMethod();
    if (m_nMethod == kRandomWriteMethod)
        m_nPasses = m_passes->currentIndex() + 1;
    if (m_setDefault->isChecked()) {
        // Clearing this run's flag makes the next opening start from the engine's default again.
        m_session.m_bSessionMethod = false;
        m_engine.SetDefaultMethod(m_nMethod);
        if (m_nMethod == kRandomWriteMethod)
            m_profile.WriteProfileInt(kPassSection, kPassEntry, m_nPasses);
    } else {
        // Kept only for this run; the engine's default and the profile are left unchanged.
        m_session.m_bSessionMethod = true;
        m_session.m_nSessionMethod = m_nMethod;
        if (m_nMethod == kRandomWriteMethod)
            m_session.m_nSessionPasses = m_nPasses;
    }
    CDialog::accept();
}
