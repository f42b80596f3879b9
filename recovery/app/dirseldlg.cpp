#include "recovery/app/dirseldlg.h"

#include "platform/base/FormatText.h"
#include "platform/base/PathText.h"
#include "platform/qt/CenterWindow.h"
#include "platform/qt/DialogButtonRow.h"
#include "recovery/app/inputdlg.h"
#include "recovery/app/mainform.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/helpers.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kTopFolder = QStringLiteral("/");

// The folder and every folder above it, from the top down.
QStringList pathChain(const QString& folder) {
    QStringList chain;
    QString current = QDir::cleanPath(folder);
    while (!current.isEmpty()) {
        chain.prepend(current);
        if (current == kTopFolder)
            break;
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    return chain;
}

}  // namespace

TDirSelectDialog::TDirSelectDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("DirSelectDialog");
    setWindowTitle("Select Directory...");

    prompt_ = new QLabel(this);
    prompt_->setObjectName("LabelPrompt");
    prompt_->setTextFormat(Qt::PlainText);
    prompt_->setWordWrap(true);

    auto* directoryCaption = new QLabel("Directory:", this);
    directoryCaption->setObjectName("Label1");
    directory_ = new QLabel(this);
    directory_->setObjectName("LabelDirectory");
    directory_->setTextFormat(Qt::PlainText);

    combo_ = new QComboBox(this);
    combo_->setObjectName("ShellComboBox1");

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setReadOnly(true);
    model_->setRootPath(QString());

    tree_ = new QTreeView(this);
    tree_->setObjectName("ShellTreeView1");
    tree_->setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column)
        tree_->hideColumn(column);
    tree_->header()->hide();
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setMinimumSize(360, 280);
    // A right click selects the folder under the mouse.
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree_, &QTreeView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = tree_->indexAt(pos);
        if (index.isValid())
            tree_->setCurrentIndex(index);
    });
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { treeChanged(); });
    connect(combo_, &QComboBox::activated, this, [this](int index) { comboChanged(index); });

    fatLabel_ = new QLabel("FAT# used for existing files:", this);
    fatLabel_->setObjectName("LabelFat");
    fatCombo_ = new QComboBox(this);
    fatCombo_->setObjectName("ComboBoxFat");
    fatCombo_->addItems({QStringLiteral("1"), QStringLiteral("2")});
    fatCombo_->setCurrentIndex(0);

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("Button1");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("Button2");
    auto* create = new QPushButton("&Create...", this);
    create->setObjectName("Button3");
    connect(create, &QPushButton::clicked, this, [this] { Button3Click(); });

    auto* fatRow = new QHBoxLayout;
    fatRow->addWidget(fatLabel_);
    fatRow->addWidget(fatCombo_);
    fatRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_);
    layout->addWidget(directoryCaption);
    layout->addWidget(directory_);
    layout->addWidget(combo_);
    layout->addWidget(tree_, 1);
    layout->addLayout(fatRow);
    layout->addLayout(DialogButtonRow(this, ok, cancel, create));
}

bool TDirSelectDialog::Execute(const QString& prompt, bool showFatChoice) {
    SelectFolder(kTopFolder);
    prompt_->setText(prompt);
    fatLabel_->setVisible(showFatChoice);
    fatCombo_->setVisible(showFatChoice);
    if (exec() != QDialog::Accepted)
        return false;
    Directory = model_->filePath(tree_->currentIndex());
    return true;
}

int TDirSelectDialog::FatNumber() const {
    return fatCombo_->currentIndex();
}

void TDirSelectDialog::SelectFolder(const QString& folder) {
    const QModelIndex index = model_->index(QDir::cleanPath(folder));
    if (!index.isValid())
        return;
    tree_->setCurrentIndex(index);
    tree_->scrollTo(index);
    treeChanged();
}

QString TDirSelectDialog::ComboPath() const {
    return combo_->currentData().toString();
}

void TDirSelectDialog::treeChanged() {
    const QString folder = model_->filePath(tree_->currentIndex());
    const QSignalBlocker blocker(combo_);
    combo_->clear();
    for (const QString& path : pathChain(folder.isEmpty() ? kTopFolder : folder))
        combo_->addItem(model_->fileIcon(model_->index(path)), path, path);
    combo_->setCurrentIndex(combo_->count() - 1);
    showDirectoryLabel();
}

void TDirSelectDialog::comboChanged(int index) {
    const QString path = combo_->itemData(index).toString();
    if (!path.isEmpty())
        SelectFolder(path);
    showDirectoryLabel();
}

void TDirSelectDialog::showDirectoryLabel() {
    directory_->setText(platform::withTrailingSlash(ComboPath()));
}

void TDirSelectDialog::Button3Click() {
    const QString base = platform::withTrailingSlash(ComboPath());
    QString name;
    if (InputForm == nullptr ||
        !InputForm->Execute(TranslateText(QStringLiteral("Create new directory")),
                            ShortenPath(base, 20), name))
        return;
    const QString folder = base + name;
    if (!QDir().mkdir(folder)) {
        ShowPromptDialog(FormatText(TranslateText(QStringLiteral("Cannot create directory %s")),
                                    {fmtStr(folder)}),
                         TMsgDlgType::Warning, platform::PromptButtons::Ok);
    }
}

void TDirSelectDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        CenterWindow(this, MainForm);
}
