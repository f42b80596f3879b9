#include "recovery/app/inputdlg.h"

#include "recovery/app/CenterWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TInputForm::TInputForm(QWidget* parent) : QDialog(parent) {
    setObjectName("InputForm");

    PromptLabel = new QLabel(this);
    PromptLabel->setObjectName("PromptLabel");
    PromptLabel->setTextFormat(Qt::PlainText);
    PromptLabel->setWordWrap(true);
    PromptLabel->setMinimumWidth(320);

    InputEdit = new QLineEdit(this);
    InputEdit->setObjectName("InputEdit");

    auto* ok = new QPushButton("&OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("CancelButton");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addWidget(InputEdit);
    layout->addLayout(buttons);
}

bool TInputForm::Execute(const QString& caption, const QString& prompt, QString& text) {
    setWindowTitle(caption);
    PromptLabel->setText(prompt);
    InputEdit->clear();
    InputEdit->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    text = InputEdit->text();
    return true;
}

void TInputForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        CenterWindow(this, nullptr);
}
