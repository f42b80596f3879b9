#include "recovery/app/langdlg.h"

#include "platform/qt/CenterWindow.h"
#include "platform/qt/DialogButtonRow.h"
#include "recovery/app/lang.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TLanguageDialog::TLanguageDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("LanguageDialog");
    setWindowTitle("Choose language...");
    setModal(true);

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setAutoFillBackground(true);
    QPalette red = panel->palette();
    red.setColor(QPalette::Window, Qt::red);
    red.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(red);
    auto* prompt = new QLabel("Please select your language:", panel);
    prompt->setObjectName("LabelSelectLanguage");
    QFont bold = prompt->font();
    bold.setBold(true);
    prompt->setFont(bold);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(prompt);

    list_ = new QListWidget(this);
    list_->setObjectName("ListBoxLanguages");
    list_->setSortingEnabled(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);

    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("ButtonOK");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("ButtonCancel");
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    QHBoxLayout* buttons = DialogButtonRow(this, ok_, cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(300, 260);
}

bool TLanguageDialog::Execute(int& index) {
    if (Translation == nullptr || Translation->LanguageCount() == 0)
        return false;

    list_->clear();
    for (int i = 0; i < Translation->LanguageCount(); ++i) {
        TLanguageInfo info;
        if (!Translation->GetLanguageInfo(i, info))
            continue;
        auto* item = new QListWidgetItem(info.displayName);
        item->setData(Qt::UserRole, i);
        list_->addItem(item);
    }
    const QList<QListWidgetItem*> english = list_->findItems("English", Qt::MatchExactly);
    list_->setCurrentItem(english.isEmpty() ? nullptr : english.first());

    CenterWindow(this, nullptr);

    if (exec() != QDialog::Accepted)
        return false;
    const QListWidgetItem* chosen = list_->currentItem();
    if (chosen == nullptr || !chosen->isSelected())
        return false;
    index = chosen->data(Qt::UserRole).toInt();
    return true;
}
