/*
 * Lays out the About dialog from its template's texts: three labels stacked above a right-aligned
 * OK button that accepts the dialog.
 */
#include "wiper/app/dialogs/CAboutDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "wiper/app/dialogs/DialogTexts.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// The texts without id, in the order of the template.
constexpr int kVersionPosition = 0;
constexpr int kNoticePosition = 1;
constexpr int kBuildPosition = 2;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : CDialog(parent) {
    const DialogTexts texts(res::IDD_ABOUTBOX);
    setWindowTitle(texts.title());
    auto* layout = new QVBoxLayout(this);
    // The three labels have no control ids, so they are read by their position in the template: 0
    // the version, 1 the notice, 2 the build.
    for (const int position : {kVersionPosition, kNoticePosition, kBuildPosition})
        layout->addWidget(new QLabel(texts.textAt(position), this));
    auto* ok = new QPushButton(texts.text(res::IDOK), this);
    // Named by its id number so that the button can be found by id.
    ok->setObjectName(QString::number(res::IDOK));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
}
