/*
 * Asks the user to confirm a wipe, showing the method's name and the paths it will destroy in a
 * list. The caller first calls SetConfirmData, which shows the method name and keeps a pointer to
 * the caller's path list. OnInitDialog then fills the list from that pointer, passes the same
 * paths to the deleted-files register if one was given, and gives focus to Cancel.
 */
#include "wiper/app/wipe/CMethodConfirmDlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "wiper/app/dialogs/DialogTexts.h"
#include "wiper/app/wipe/PathListBox.h"
#include "wiper/engine/DeletedFilesRegister.h"
#include "wiper/engine/methods/CWipeMethod.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// Positions of the controls without id in the template.
constexpr int kConfirmGroupPosition = 0;
constexpr int kMethodCaptionPosition = 2;
constexpr int kQuestionPosition = 4;

}  // namespace

CMethodConfirmDlg::CMethodConfirmDlg(QWidget* parent, DeletedFilesRegister* deleted)
    : CDialog(parent), m_deleted(deleted) {
    const DialogTexts texts(res::IDD_METHOD_CONFIRM);
    setWindowTitle(texts.title());

    auto* group = new QGroupBox(texts.textAt(kConfirmGroupPosition), this);
    m_list = MakePathListBox(res::IDC_CONFIRM_PATHS, group);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_list);

    auto* methodRow = new QHBoxLayout;
    methodRow->addWidget(new QLabel(texts.textAt(kMethodCaptionPosition), this));
    m_methodName = new QLabel(this);
    m_methodName->setObjectName(QString::number(res::IDC_CONFIRM_METHOD));
    // The name cannot be selected or take focus, so the keyboard stays on the buttons.
    m_methodName->setTextInteractionFlags(Qt::NoTextInteraction);
    methodRow->addWidget(m_methodName, 1);

    auto* question = new QLabel(texts.textAt(kQuestionPosition), this);
    question->setAlignment(Qt::AlignCenter);
    question->setFrameShape(QFrame::Box);
    question->setMargin(4);

    auto* ok = new QPushButton(texts.text(res::IDOK), this);
    ok->setObjectName(QString::number(res::IDOK));
    auto* cancel = new QPushButton(texts.text(res::IDCANCEL), this);
    cancel->setObjectName(QString::number(res::IDCANCEL));
    // Enter must refuse: Cancel is the default button and holds the focus.
    ok->setAutoDefault(false);
    cancel->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(methodRow);
    layout->addWidget(question);
    layout->addLayout(buttons);
    resize(texts.pixelSize(*this).expandedTo(sizeHint()));
    cancel->setFocus();
}

void CMethodConfirmDlg::SetConfirmData(const CWipeMethod& method, std::uint64_t /*totalBytes*/,
                                       const QStringList* paths) {
    m_methodName->setText(method.GetName());
    // Only the pointer is kept; the list is read when the dialog opens.
    m_paths = paths;
}

void CMethodConfirmDlg::OnInitDialog() {
    const QStringList none;
    // A null path list shows an empty list and registers no paths.
    const QStringList& paths = m_paths ? *m_paths : none;
    FillPathListBox(m_list, paths);
    if (m_deleted != nullptr)
        m_deleted->RegisterDeletedFiles(paths);
    // Found by its object name, the resource id set in the constructor; focus is set again here
    // because filling the list can move it.
    if (auto* cancel = findChild<QPushButton*>(QString::number(skarvel::res::IDCANCEL)))
        cancel->setFocus();
}
