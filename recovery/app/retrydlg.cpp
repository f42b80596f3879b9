#include "recovery/app/retrydlg.h"

#include "platform/qt/CenterWindow.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TRetryAbortIgnoreDlg::TRetryAbortIgnoreDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("RetryAbortIgnoreDlg");
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* image = new QLabel(this);
    image->setObjectName("Image1");
    image->setFixedSize(32, 32);
    image->setPixmap(style()
                         ->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this)
                         .pixmap(QSize(32, 32), devicePixelRatio()));

    text_ = new QLabel(this);
    text_->setObjectName("Label1");
    text_->setTextFormat(Qt::PlainText);
    text_->setWordWrap(true);
    text_->setFixedWidth(380);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* message = new QHBoxLayout;
    message->addWidget(image, 0, Qt::AlignTop);
    message->addSpacing(12);
    message->addWidget(text_, 1);

    auto* buttons = new QGridLayout;
    buttons->setHorizontalSpacing(8);
    QPushButton* retry = addButton("RetryBtn", "&Retry", mrRetry);
    buttons->addWidget(retry, 0, 0);
    buttons->addWidget(addButton("IgnoreBtn", "&Ignore", mrIgnore), 0, 1);
    abort_ = addButton("AbortBtn", "&Abort", mrAbort);
    buttons->addWidget(abort_, 0, 2);
    buttons->addWidget(addButton("RetryAllBtn", "Retr&y all", mrYesToAll), 1, 0);
    buttons->addWidget(addButton("IgnoreAllBtn", "Ignore a&ll", mrNoToAll), 1, 1);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addLayout(buttons);
    buttonRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(message);
    layout->addSpacing(10);
    layout->addLayout(buttonRow);
    retry->setFocus();

    // Answer the engine's question while the form exists, unless someone (a test) already does.
    previous_ = setRetryQuestionHandler(FormAnswer{this});
    if (previous_) {
        setRetryQuestionHandler(std::move(previous_));
        previous_ = nullptr;
    }
}

TRetryAbortIgnoreDlg::~TRetryAbortIgnoreDlg() {
    // Give the question back only when it is still ours; a handler installed later stays.
    RetryQuestionHandler current = setRetryQuestionHandler(nullptr);
    const FormAnswer* mine = current.target<FormAnswer>();
    if (mine && mine->dialog == this)
        setRetryQuestionHandler(std::move(previous_));
    else
        setRetryQuestionHandler(std::move(current));
}

QPushButton* TRetryAbortIgnoreDlg::addButton(const char* name, const char* caption,
                                             int modalResult) {
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(90);
    connect(button, &QPushButton::clicked, this, [this, modalResult] { done(modalResult); });
    return button;
}

TRetryChoice TRetryAbortIgnoreDlg::ChoiceOf(int modalResult) {
    switch (modalResult) {
        case mrIgnore:
            return TRetryChoice::Ignore;
        case mrAbort:
            return TRetryChoice::Abort;
        case mrNoToAll:
            return TRetryChoice::IgnoreAll;
        case mrYesToAll:
            return TRetryChoice::RetryAll;
        default:
            return TRetryChoice::Retry;
    }
}

TRetryChoice TRetryAbortIgnoreDlg::Execute(const std::string& text, const std::string& caption) {
    text_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    setWindowModality(Qt::ApplicationModal);
    return ChoiceOf(exec());
}

void TRetryAbortIgnoreDlg::keyPressEvent(QKeyEvent* event) {
    // Escape presses Abort (the dialog's own Escape would only close it, which means retry).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        abort_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TRetryAbortIgnoreDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    CenterWindow(this, nullptr);
}
