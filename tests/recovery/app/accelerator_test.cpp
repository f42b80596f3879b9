// Every form of the program in every shipped language: no two controls that one Alt key
// reaches share their accelerator (the buttons, labels and menu-bar titles of a window; the
// items of one menu).

#include "recovery/app/lang.h"

#include "support/LangRunSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <map>

namespace {

// The build's bin folder, handed to run as its program folder.
const QString kProgramFolder = QStringLiteral(TEMBRIX_BINARY_DIR "/bin");

// The accelerator of a caption: the character after a single '&' ("&&" is a plain '&').
QChar accelerator(const QString& text) {
    // For "Save && &Exit", the "&&" pair is skipped as a whole and then "&E" gives 'e'. A '&' at
    // the very end has no following character and is ignored. Lower-casing makes "&Open" and
    // "&open" clash.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    // An empty QChar means the caption has no accelerator.
    return {};
}

// Groups of captions that share one set of accelerators, by name.
using Groups = std::map<QString, QStringList>;

// The window's buttons, its labels with a buddy and its menu-bar titles all go into one group
// named after the window. Each menu found among its descendants gets its own group, keyed by
// window name and menu title, with any text after a tab left out. Menus that share a title fall
// into one group.
Groups acceleratorGroups(QWidget& window) {
    Groups groups;
    const QString name = window.objectName();
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        groups[name] << b->text();
    for (QLabel* l : window.findChildren<QLabel*>())
        if (l->buddy() != nullptr)
            groups[name] << l->text();
    for (QMenuBar* bar : window.findChildren<QMenuBar*>())
        for (QAction* a : bar->actions())
            groups[name] << a->text();
    for (QMenu* menu : window.findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                groups[name + " menu " + menu->title()] << a->text().section('\t', 0, 0);
    return groups;
}

struct Shipped {
    const char* file;
    int baseId;
};

void PrintTo(const Shipped& s, std::ostream* os) {
    *os << s.file << ", base id " << s.baseId;
}

class Accelerators : public LanguageRun, public ::testing::WithParamInterface<Shipped> {};

TEST_P(Accelerators, AreUniqueInEveryWindowAndMenu) {
    ASSERT_TRUE(registry.writeInteger(kKey, "LanguageBaseID", GetParam().baseId));
    DialogAnswer noDialog([](TLanguageDialog* d) { d->reject(); });
    // QPointer lets forms deleted before the check read as null instead of dangling.
    std::vector<QPointer<QWidget>> forms;
    bool checked = false;
    TRunHooks hooks;
    hooks.formCreated = [&](QWidget* form) { forms.emplace_back(form); };
    hooks.beforeMessageLoop = [&] {
        checked = true;
        ASSERT_EQ(Translation->ActiveBaseId(), GetParam().baseId);
        int withAccelerators = 0;
        for (const QPointer<QWidget>& form : forms) {
            if (form.isNull())
                continue;  // the language dialog, freed after the choice
            for (const auto& [group, captions] : acceleratorGroups(*form)) {
                std::map<QChar, QString> taken;
                for (const QString& caption : captions) {
                    const QChar key = accelerator(caption);
                    if (key.isNull())
                        continue;
                    ++withAccelerators;
                    // emplace keeps the first caption for a key, so a clash reports both the new
                    // caption and the one already holding that key.
                    const auto [it, fresh] = taken.emplace(key, caption);
                    EXPECT_TRUE(fresh) << group.toStdString() << ": \"" << caption.toStdString()
                                       << "\" and \"" << it->second.toStdString() << "\" share Alt+"
                                       << QString(key).toStdString();
                }
            }
        }
        // Guards against a pass that found no accelerators at all and so proved nothing.
        EXPECT_GT(withAccelerators, 0);
    };
    EXPECT_EQ(run({"NODEBUG"}, hooks, kProgramFolder), 0);
    // Makes sure the hook ran, since its checks count only if the message loop was reached.
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Files, Accelerators,
                         ::testing::Values(Shipped{"English.lif", 1033},
                                           Shipped{"German.lif", 1031}),
                         [](const auto& p) {
                             // "English.lif" names its instance "English".
                             const std::string file = p.param.file;
                             return file.substr(0, file.find('.'));
                         });

}  // namespace
