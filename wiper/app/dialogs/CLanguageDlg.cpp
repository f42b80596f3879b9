/*
 * Builds the language dialog's radio buttons from the template's controls, in the template's
 * order, and splits them into two columns by id. m_nCode keeps the code of the button clicked
 * last. On OK that code is written to the user's registry before the dialog ends.
 */
#include "wiper/app/dialogs/CLanguageDlg.h"

#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/desktop/Registry.h"
#include "wiper/app/LanguageChoice.h"
#include "wiper/app/dialogs/DialogTexts.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/ResourceTypes.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

constexpr int kGroupPosition = 0;
// The languages from Arabic on stand in a right column.
constexpr int kFirstRightColumnButton = res::IDC_LANG_ARABIC;

// Linear search of the language table. It returns null when the id belongs to no language, which
// is how the template's other controls are skipped.
const LanguageEntry* languageOfButton(int id) {
    for (const LanguageEntry& entry : kLanguages)
        if (entry.buttonId == id)
            return &entry;
    return nullptr;
}

}  // namespace

CLanguageDlg::CLanguageDlg(QWidget* parent) : CDialog(parent), m_nCode(kEnglishLanguage) {
    const DialogTexts texts(res::IDD_LANGUAGE);
    setWindowTitle(texts.title());

    auto* group = new QGroupBox(texts.textAt(kGroupPosition), this);
    auto* columns = new QGridLayout(group);
    // The next free row of each column; each column counts its own rows from 0.
    int left = 0;
    int right = 0;
    // The buttons in the order of the template, each with the code of its language.
    if (const skarvel::DialogTemplate* dialog =
            skarvel::resourceHandle().findDialog(res::IDD_LANGUAGE)) {
        for (const skarvel::DialogControl& control : dialog->controls) {
            const LanguageEntry* language = languageOfButton(control.id);
            // Only radio buttons that map to a language become buttons; every other control of the
            // template is left out.
            if (control.kind != QLatin1String("radiobutton") || language == nullptr)
                continue;
            auto* button = new QRadioButton(control.text, group);
            button->setObjectName(QString::number(control.id));
            const std::int32_t code = language->code;
            connect(button, &QRadioButton::clicked, this, [this, code] { m_nCode = code; });
            // A language whose library is not installed cannot be chosen.
            button->setEnabled(IsLanguageShipped(code));
            // Ids from Arabic upward go to the right column, and all lower ids go to the left
            // column.
            if (control.id >= kFirstRightColumnButton)
                columns->addWidget(button, right++, 1);
            else
                columns->addWidget(button, left++, 0);
        }
    }

    auto* ok = new QPushButton(texts.text(res::IDOK), this);
    ok->setObjectName(QString::number(res::IDOK));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void CLanguageDlg::OnOK() {
    platform::Registry& registry = platform::currentUserRegistry();
    // A failed write is only logged. The dialog still ends, and m_nCode still holds the clicked
    // code.
    if (!registry.writeInteger(QLatin1String(kSkarvelRegistryKey),
                               QLatin1String(kLanguageValueName), m_nCode))
        qWarning().noquote() << "The language choice could not be stored:" << registry.lastError();
    // The result is 0 whether or not the code was stored.
    done(0);
}
