#include "wiper/app/wipe/CProgressDlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "platform/base/GuiThreadCall.h"
#include "platform/desktop/Prompt.h"
#include "wiper/app/wipe/WipeAnimation.h"
#include "wiper/engine/CancelGate.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

constexpr int kCancelId = 2;
constexpr int kBarId = 1003;
constexpr int kPassLineId = 1004;
constexpr int kStatusId = 1006;
constexpr int kCountId = 1031;
constexpr int kElapsedId = 1039;
constexpr int kElapsedRefreshMs = 1000;

// Where each control sits, in dialog units of the 299 x 156 template (the template fixes only
// the status text's size). The label without id is the one before the elapsed time.
QRect placeOf(int id) {
    switch (id) {
        case kPassLineId:
            return {64, 10, 225, 12};
        case kCountId:
            return {64, 44, 225, 10};
        case kElapsedId:
            return {124, 28, 165, 10};
        case kStatusId:
            return {8, 60, 283, 36};
        case kBarId:
            return {8, 100, 283, 12};
        case kCancelId:
            return {124, 132, 50, 14};
        default:
            return {64, 28, 58, 10};
    }
}

}  // namespace

CProgressDlg::CProgressDlg(QWidget* parent, bool driveLayout, SecondsClock clock)
    : QDialog(parent), m_bDriveLayout(driveLayout), clock_(std::move(clock)) {
    setModal(false);
}

CProgressDlg::~CProgressDlg() = default;

void CProgressDlg::SetEngine(WipeEngineLink* engine) {
    CallOnGuiThread([&] { m_pEngine = engine; });
}

void CProgressDlg::SetTitle(const QString& title) {
    CallOnGuiThread([&] { m_strTitle = title; });
}

void CProgressDlg::SetMode(int mode) {
    CallOnGuiThread([&] { m_nMode = mode; });
}

bool CProgressDlg::CreateModeless() {
    if (created_)
        return true;
    const skarvel::DialogTemplate* dialog = skarvel::resourceHandle().findDialog(kTemplateId);
    if (dialog == nullptr)
        return false;

    const QFontMetrics metrics(font());
    const auto pixels = [&](QRect units) {
        const int x = metrics.averageCharWidth(), y = metrics.height();
        return QRect(units.x() * x / 4, units.y() * y / 8, units.width() * x / 4,
                     units.height() * y / 8);
    };
    QLabel* elapsedCaption = nullptr;
    for (const skarvel::DialogControl& c : dialog->controls) {
        QWidget* widget = nullptr;
        if (c.kind == QLatin1String("progressbar")) {
            m_ctlProgress = new QProgressBar(this);
            m_ctlProgress->setTextVisible(false);
            widget = m_ctlProgress;
        } else if (c.kind.endsWith(QLatin1String("pushbutton"))) {
            auto* button = new QPushButton(c.text, this);
            // Enter must not cancel a wipe: no button of this window is a default one.
            button->setAutoDefault(false);
            if (c.id == kCancelId) {
                cancel_ = button;
                QObject::connect(button, &QPushButton::clicked, this, [this] { reject(); });
            }
            widget = button;
        } else {
            auto* label = new QLabel(c.text, this);
            // Texts name files of the medium: shown as they stand, never as markup.
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(c.id == kStatusId);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            if (c.id == kPassLineId)
                label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            if (c.id < 0)
                elapsedCaption = label;
            widget = label;
        }
        if (c.id >= 0)
            widget->setObjectName(QString::number(c.id));
        widget->setGeometry(pixels(placeOf(c.id)));
    }
    // A caption longer than its place (as in some languages) pushes the elapsed time aside.
    if (QWidget* elapsed = control(kElapsedId); elapsedCaption != nullptr && elapsed != nullptr) {
        const int missing = elapsedCaption->sizeHint().width() - elapsedCaption->width();
        if (missing > 0) {
            elapsedCaption->resize(elapsedCaption->sizeHint().width(), elapsedCaption->height());
            elapsed->setGeometry(elapsed->geometry().adjusted(missing, 0, 0, 0));
        }
    }
    if (m_ctlProgress == nullptr || cancel_ == nullptr) {
        // A template without bar or Cancel makes no window; nothing of it is left behind.
        qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        m_ctlProgress = nullptr;
        cancel_ = nullptr;
        return false;
    }
    setFixedSize(pixels({0, 0, dialog->width, dialog->height}).size());
    OnInitDialog();
    created_ = true;
    show();
    return true;
}

void CProgressDlg::OnInitDialog() {
    setWindowTitle(m_strTitle);
    m_ctlAnimation = new WipeAnimation(this);
    m_ctlAnimation->setObjectName(QString::number(kAnimationId));
    m_ctlAnimation->setGeometry(QRect(QPoint(10, 10), QPoint(100, 100)));
    m_ctlAnimation->lower();
    if (m_bDriveLayout) {
        if (QWidget* passLine = control(kPassLineId))
            passLine->hide();
    }
    showBar();
    auto* ticks = new QTimer(this);
    ticks->setInterval(kElapsedRefreshMs);
    QObject::connect(ticks, &QTimer::timeout, this, [this] {
        if (isVisible())
            showElapsedTime();
    });
    ticks->start();
    // The template's placeholder is never shown: the time of a wipe runs from the window's
    // first moment, before the first block is written; without a wipe there is no time.
    if (auto* label = qobject_cast<QLabel*>(control(kElapsedId)))
        label->setText(m_pEngine != nullptr ? ElapsedText(0, 0) : QString());
}

QWidget* CProgressDlg::control(int id) const {
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void CProgressDlg::showBar() {
    if (m_ctlProgress == nullptr)
        return;
    const BarView view = model_.bar();
    m_ctlProgress->setRange(0, view.maximum);
    m_ctlProgress->setValue(view.value);
}

void CProgressDlg::showElapsedTime() {
    if (m_pEngine == nullptr)
        return;
    if (auto* label = qobject_cast<QLabel*>(control(kElapsedId)))
        label->setText(ElapsedText(m_pEngine->GetStartTime(), clock_()));
}

void CProgressDlg::SetByteRange(std::uint64_t bytes) {
    CallOnGuiThread([&] {
        model_.SetByteRange(bytes);
        showBar();
    });
}

// Every block of a wipe reports here. The worker does not wait for the window: what it reports
// is gathered and shown by one queued update, which runs before any later call of the worker
// (the calls reach the GUI thread in order).
void CProgressDlg::AddProgress(std::uint64_t bytes) {
    pendingBytes_.fetch_add(bytes);
    if (QThread::currentThread() == thread()) {
        applyPendingProgress();
        return;
    }
    if (!updatePending_.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { applyPendingProgress(); }, Qt::QueuedConnection);
}

void CProgressDlg::UpdateElapsedTime() {
    AddProgress(0);
}

void CProgressDlg::applyPendingProgress() {
    updatePending_.store(false);
    const std::uint64_t bytes = pendingBytes_.exchange(0);
    if (bytes != 0) {
        model_.AddProgress(bytes);
        showBar();
    }
    showElapsedTime();
}

void CProgressDlg::SetStatusTexts(const QString& passLine, const QString& statusText) {
    CallOnGuiThread([&] {
        if (auto* label = qobject_cast<QLabel*>(control(kPassLineId)))
            label->setText(passLine);
        // The drive layout hides the pass line: what it says stands in the status line until a
        // status text of its own comes.
        if (auto* label = qobject_cast<QLabel*>(control(kStatusId)))
            label->setText(statusText.isEmpty() && m_bDriveLayout ? passLine : statusText);
    });
}

void CProgressDlg::SetCountText(const QString& text) {
    CallOnGuiThread([&] {
        if (auto* label = qobject_cast<QLabel*>(control(kCountId)))
            label->setText(text);
    });
}

void CProgressDlg::ResetPosition() {
    CallOnGuiThread([&] {
        model_.ResetPosition();
        showBar();
    });
}

void CProgressDlg::SetPosition(std::uint64_t position) {
    CallOnGuiThread([&] {
        model_.SetPosition(position);
        showBar();
    });
}

void CProgressDlg::SetStepRange(std::uint64_t steps) {
    CallOnGuiThread([&] {
        model_.SetStepRange(steps);
        showBar();
    });
}

void CProgressDlg::EnableControl(int id, bool enable) {
    CallOnGuiThread([&] {
        if (QWidget* widget = control(id))
            widget->setEnabled(enable);
    });
}

void CProgressDlg::ShowControl(int id, bool show) {
    CallOnGuiThread([&] {
        if (QWidget* widget = control(id))
            widget->setVisible(show);
    });
}

void CProgressDlg::EndDialog() {
    CallOnGuiThread([&] { hide(); });
}

void CProgressDlg::reject() {
    OnCancel();
}

void CProgressDlg::OnCancel() {
    // A second Cancel while the question is open, or one while Cancel is greyed, does nothing.
    if (asking_ || (cancel_ != nullptr && !cancel_->isEnabled()))
        return;
    CancelGate* gate = nullptr;
    if (m_pEngine != nullptr)
        gate = m_nMode == FreeSpaceWipe ? m_pEngine->GetFreeSpaceWorkerGate()
                                        : m_pEngine->GetWorkerGate();
    if (gate != nullptr)
        gate->Hold();

    platform::PromptRequest question;
    question.caption = skarvel::LoadResString(skarvel::res::AFX_IDS_APP_TITLE);
    question.text = skarvel::LoadResString(skarvel::res::IDS_SURE_TO_CANCEL);
    question.icon = platform::PromptIcon::Question;
    question.buttons = platform::PromptButtons::YesNo;
    question.hasOwner = true;
    const QPointer<CProgressDlg> alive(this);
    asking_ = true;
    const platform::PromptResult answer = platform::showPrompt(question);
    if (alive.isNull())
        return;
    asking_ = false;

    if (answer != platform::PromptResult::Yes) {
        if (gate != nullptr)
            gate->Release();
        return;
    }
    if (cancel_ != nullptr)
        cancel_->setEnabled(false);
    if (gate != nullptr)
        gate->Stop();
    if (m_pEngine != nullptr) {
        if (m_nMode == FreeSpaceWipe)
            m_pEngine->CancelWipeFreeSpace();
        else
            m_pEngine->CancelDelete();
    }
    QDialog::reject();
}
