#include "recovery/app/inputdlg.h"

#include "platform/qt/CenterWindow.h"
#include "platform/qt/DialogButtonRow.h"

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
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("CancelButton");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PromptLabel);
    layout->addWidget(InputEdit);
    layout->addLayout(DialogButtonRow(this, ok, cancel));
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
