#include "recovery/app/statusdlg.h"

#include <utility>

#include "platform/qt/CenterWindow.h"
#include "recovery/app/FindAnimation.h"
#include "recovery/app/mainform.h"
#include "recovery/engine/DebugBox.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TStatusDialogForm::TStatusDialogForm(QWidget* parent, TStatusDialog* model)
    : QDialog(parent), model_(model) {
    DebugLog("TStatudDialog.create");
    setObjectName("StatusDialog");
    setWindowModality(Qt::ApplicationModal);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    animation_ = new TFindAnimation(this);
    animation_->setObjectName("Animate1");

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    for (int i = 0; i < 4; ++i) {
        lines_[i] = new QLabel(this);
        lines_[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        lines_[i]->setTextFormat(Qt::PlainText);
        lines_[i]->setMinimumWidth(300);
        texts->addWidget(lines_[i]);
    }
    auto* top = new QHBoxLayout;
    top->addWidget(animation_, 0, Qt::AlignTop);
    top->addSpacing(8);
    top->addLayout(texts, 1);

    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar1");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    bar_->setTextVisible(false);

    timeLeft_ = new QLabel(this);
    timeLeft_->setObjectName("Label5");
    timeLeft_->setTextFormat(Qt::PlainText);

    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("CancelBtn");
    connect(cancel_, &QPushButton::clicked, this, [this] { model_->CancelBtnClick(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(timeLeft_, 1);
    bottom->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(top);
    layout->addSpacing(6);
    layout->addWidget(bar_);
    layout->addLayout(bottom);

    model_->setView(this);
}

TStatusDialogForm::~TStatusDialogForm() {
    if (isVisible())
        hide();
    // The window draws nothing any more; the operations go on headless.
    if (model_->view() == this)
        model_->setView(nullptr);
}

void TStatusDialogForm::setTitle(const QString& title) {
    setWindowTitle(title);
}

void TStatusDialogForm::setLine(int line, const QString& text) {
    if (line >= 1 && line <= 4)
        lines_[line - 1]->setText(text);
}

void TStatusDialogForm::setTimeLeftText(const QString& text) {
    timeLeft_->setText(text);
}

void TStatusDialogForm::setProgressVisible(bool visible) {
    bar_->setVisible(visible);
}

void TStatusDialogForm::setProgressPosition(int percent) {
    bar_->setValue(percent);
}

void TStatusDialogForm::setAnimationVisible(bool visible) {
    animation_->setVisible(visible);
}

void TStatusDialogForm::setAnimationFrame(int frame) {
    animation_->setFrame(frame);
}

int TStatusDialogForm::animationFrameCount() const {
    return TFindAnimation::kFrameCount;
}

void TStatusDialogForm::showWindow() {
    show();
    raise();
    activateWindow();
    runDeferredMessages();
}

void TStatusDialogForm::hideWindow() {
    hide();
    runDeferredMessages();
}

void TStatusDialogForm::runDeferredMessages() {
    if (std::exchange(messagesDeferred_, false))
        QCoreApplication::processEvents();
}

void TStatusDialogForm::setMainWindowEnabled(bool enabled) {
    QWidget* window = mainWindow_ ? mainWindow_.data() : MainForm;
    if (window)
        window->setEnabled(enabled);
}

void TStatusDialogForm::processMessages() {
    // Inside the window's own show, hide or activation event the toolkit is still walking the
    // windows: the messages run once that event is over (when the window was shown or hidden
    // by showWindow or hideWindow; an event from the event loop returns to it anyway).
    if (inWindowEvent_ > 0) {
        messagesDeferred_ = true;
        return;
    }
    QCoreApplication::processEvents();
}

void TStatusDialogForm::reject() {
    model_->CancelBtnClick();
}

void TStatusDialogForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    CenterWindow(this, nullptr);
    const WindowEventScope inEvent(inWindowEvent_);
    model_->FormShow();
}

void TStatusDialogForm::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    const WindowEventScope inEvent(inWindowEvent_);
    model_->FormHide();
}

void TStatusDialogForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isVisible())
        return;
    const WindowEventScope inEvent(inWindowEvent_);
    if (isActiveWindow())
        model_->FormActivate();
    else
        model_->FormDeactivate();
}

void TStatusDialogForm::closeEvent(QCloseEvent* event) {
    event->ignore();
    reject();
}
