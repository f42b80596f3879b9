#include "recovery/app/aboutdlg.h"

#include "platform/desktop/Shell.h"
#include "platform/qt/CenterWindow.h"
#include "platform/qt/DialogButtonRow.h"
#include "recovery/app/ReportOpenFailure.h"
#include "recovery/app/mainform.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QLabel* addLabel(QWidget* parent, QVBoxLayout* layout, const char* name, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

}  // namespace

TAboutDialog::TAboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutDialog");
    setWindowTitle("About");

    auto* layout = new QVBoxLayout(this);
    QLabel* product = addLabel(this, layout, "LabelProduct", "$companyname$\n$productnamelong$");
    QFont productFont = product->font();
    productFont.setPointSize(productFont.pointSize() + 4);
    productFont.setBold(true);
    product->setFont(productFont);
    addLabel(this, layout, "LabelDescription", "Data recovery software for digital media");

    auto* versionRow = new QHBoxLayout;
    auto* versionCaption = new QLabel("Version:", this);
    versionCaption->setObjectName("LabelVersionCaption");
    auto* version = new QLabel("$version$", this);
    version->setObjectName("LabelVersion");
    versionRow->addWidget(versionCaption);
    versionRow->addWidget(version);
    versionRow->addStretch(1);
    layout->addLayout(versionRow);

    // The web address sits on a panel; both colour themselves under the mouse.
    webPanel_ = new QFrame(this);
    webPanel_->setObjectName("PanelWeb");
    webPanel_->setMouseTracking(true);
    webPanel_->installEventFilter(this);
    webLabel_ = new QLabel("$website$", webPanel_);
    webLabel_->setObjectName("LabelWebsite");
    webLabel_->setTextFormat(Qt::PlainText);
    webLabel_->setCursor(Qt::PointingHandCursor);
    webLabel_->setMouseTracking(true);
    webLabel_->installEventFilter(this);
    webLabel_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyLink = new QAction("Copy link", webLabel_);
    copyLink->setObjectName("CopyLink");
    connect(copyLink, &QAction::triggered, this, [this] { CopyLinkClick(); });
    webLabel_->addAction(copyLink);
    auto* webRow = new QHBoxLayout(webPanel_);
    webRow->setContentsMargins(0, 4, 0, 4);
    webRow->addWidget(webLabel_);
    webRow->addStretch(1);
    layout->addWidget(webPanel_);

    addLabel(this, layout, "LabelIJG",
             "This software is based in part on the work of the Independent JPEG Group");
    addLabel(this, layout, "LabelTrademark",
             "$productnamelong$ is a trademark of $companyname$ $companytype$.");
    addLabel(this, layout, "LabelNotice",
             "All other names are trademarks or registered trademarks of their owners.");

    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    layout->addLayout(DialogButtonRow(this, ok, nullptr));
    colourWebLabel("navy");
}

void TAboutDialog::WebLabelClick() {
    // The address is a translated text; only web addresses are handed to the browser.
    const QString address = webLabel_->text().trimmed();
    if (!platform::openWebAddress(address))
        ReportOpenFailure(QUrl(address));
}

void TAboutDialog::CopyLinkClick() {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(webLabel_->text());
}

void TAboutDialog::colourWebLabel(const char* colour) {
    webLabel_->setStyleSheet(
        QStringLiteral("color: %1; text-decoration: underline;").arg(QLatin1String(colour)));
}

bool TAboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == webLabel_) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)
            colourWebLabel("blue");
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            WebLabelClick();
            return true;
        }
    } else if (watched == webPanel_ &&
               (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)) {
        colourWebLabel("navy");
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutDialog::keyPressEvent(QKeyEvent* event) {
    (void)event;
    accept();
}

void TAboutDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        accept();
}

void TAboutDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        CenterWindow(this, MainForm);
}
