#include "recovery/app/propdlg.h"

#include "platform/desktop/Shell.h"
#include "platform/qt/CenterWindow.h"
#include "platform/qt/DialogButtonRow.h"
#include "recovery/app/mainform.h"
#include "recovery/engine/helpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QLineEdit* addEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMinimumWidth(260);
    return edit;
}

// The large icon of a shell icon index, or the generic file icon when the theme has none.
QPixmap largeIcon(int index, const QStyle* style) {
    const int size = GetSystemImageList(true).iconSize;
    QIcon icon = QIcon::fromTheme(platform::shellIconName(index),
                                  QIcon::fromTheme(platform::shellGenericIconName(index)));
    if (icon.isNull())
        icon = style->standardIcon(QStyle::SP_FileIcon);
    return icon.pixmap(size, size);
}

}  // namespace

TItemPropertiesDialog::TItemPropertiesDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("ItemPropertiesDialog");
    setWindowTitle("Item properties");

    icon_ = new QLabel(this);
    icon_->setObjectName("Image1");
    icon_->setFixedSize(32, 32);
    fileType_ = new QLabel(this);
    fileType_->setObjectName("LabelFileType");
    fileType_->setTextFormat(Qt::PlainText);

    EditName = addEdit(this, "EditName");
    EditSize = addEdit(this, "EditSize");
    EditCluster = addEdit(this, "EditCluster");
    EditRawSec = addEdit(this, "EditRawSec");

    auto* form = new QFormLayout;
    form->addRow(icon_);
    form->addRow(new QLabel("Name:", this), EditName);
    form->addRow(new QLabel("File type:", this), fileType_);
    form->addRow(new QLabel("Size:", this), EditSize);
    clusterLabel_ = new QLabel("Cluster:", this);
    form->addRow(clusterLabel_, EditCluster);
    rawSecLabel_ = new QLabel("Raw sector:", this);
    form->addRow(rawSecLabel_, EditRawSec);

    auto* ok = new QPushButton("Ok", this);
    ok->setObjectName("ButtonOk");
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("ButtonCancel");

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(DialogButtonRow(this, ok, cancel));
}

bool TItemPropertiesDialog::Execute(bool showCluster, bool showRawSector) {
    QString typeName;
    const int index = GetFileTypeInfo(Name, kFileAttributeNormal, typeName);
    fileType_->setText(typeName);
    icon_->setPixmap(largeIcon(index, style()));

    EditName->setText(Name);
    EditSize->setText(QString::number(Size));
    clusterLabel_->setVisible(showCluster);
    EditCluster->setVisible(showCluster);
    // Hidden rows still hold the field, so that OK gives it back unchanged.
    EditCluster->setText(QString::number(Cluster));
    rawSecLabel_->setVisible(showRawSector);
    EditRawSec->setVisible(showRawSector);
    EditRawSec->setText(QString::number(RawSector));

    if (exec() != QDialog::Accepted)
        return false;
    // A text that is no number (or does not fit) gives 0, as toInt and toLongLong do.
    Name = EditName->text();
    Cluster = EditCluster->text().trimmed().toInt();
    Size = EditSize->text().trimmed().toLongLong();
    RawSector = EditRawSec->text().trimmed().toLongLong();
    return true;
}

void TItemPropertiesDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        CenterWindow(this, MainForm);
}
