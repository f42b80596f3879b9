// The device page, the results window and the small dialogs with the German file: every caption
// the translation of a form changes (menus and their items, tool buttons, labels, buttons, tool
// tips, the title) shows the German text, and so do the status bar's texts; pictures of each go
// to docs/.
#include "platform/base/FormatText.h"
#include "recovery/app/aboutdlg.h"
#include "recovery/app/dirseldlg.h"
#include "recovery/app/inputdlg.h"
#include "recovery/app/lang.h"
#include "recovery/app/mainform.h"
#include "recovery/app/propdlg.h"
#include "recovery/app/retrydlg.h"
#include "recovery/app/screen2.h"

#include "support/LangRunSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStatusBar>
#include <functional>
#include <map>
#include <memory>

namespace {

const QString kFormsProgramFolder = QStringLiteral(TEMBRIX_BINARY_DIR "/bin");

// Caption by place in the form (object names, or class and rank among like siblings).
using Captions = std::map<QString, QString>;

// Collects what the translation of a form reads and replaces, by the same rules: a status bar
// is left out, an object marked "translate"=false keeps its texts but not its children's.
void collectCaptions(QObject* object, const QString& place, Captions& captions) {
    if (qobject_cast<QStatusBar*>(object) != nullptr)
        return;
    const QVariant keep = object->property("translate");
    if (!keep.isValid() || keep.toBool()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget != nullptr && !widget->toolTip().isEmpty())
            captions[place + " (tool tip)"] = widget->toolTip();
        auto* button = qobject_cast<QAbstractButton*>(object);
        if (auto* action = qobject_cast<QAction*>(object)) {
            // The shortcut after a tab is kept as it is; only the caption before it counts.
            const QString text = action->text().section('\t', 0, 0);
            if (!action->isSeparator() && action->menu() == nullptr && !text.isEmpty() &&
                text != QLatin1String("-"))
                captions[place] = text;
        } else if (auto* menu = qobject_cast<QMenu*>(object)) {
            if (!menu->title().isEmpty() && menu->title() != QLatin1String("-"))
                captions[place] = menu->title();
        } else if (auto* label = qobject_cast<QLabel*>(object)) {
            if (!label->text().isEmpty())
                captions[place] = label->text();
        } else if (button != nullptr) {
            if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button) &&
                !button->text().isEmpty())
                captions[place] = button->text();
        } else if (widget != nullptr && widget->isWindow() && !widget->windowTitle().isEmpty()) {
            captions[place + " (title)"] = widget->windowTitle();
        }
    }
    std::map<QString, int> ranks;
    for (QObject* child : object->children()) {
        const QString kind = QString::fromLatin1(child->metaObject()->className());
        const int rank = ranks[kind]++;
        const QString name = child->objectName().isEmpty() ? kind + '#' + QString::number(rank)
                                                           : child->objectName();
        collectCaptions(child, place + '/' + name, captions);
    }
}

Captions captionsOf(QWidget& form) {
    Captions captions;
    collectCaptions(&form, form.objectName(), captions);
    return captions;
}

// One translated form of the program, its untranslated twin and where its picture goes.
struct Form {
    const char* name;
    QWidget* shown;
    std::function<std::unique_ptr<QWidget>()> english;
    QSize size;
    const char* picture;
};

void expectGerman(const Form& form) {
    SCOPED_TRACE(form.name);
    ASSERT_NE(form.shown, nullptr);
    const std::unique_ptr<QWidget> english = form.english();
    const Captions sources = captionsOf(*english);
    const Captions shown = captionsOf(*form.shown);
    ASSERT_EQ(shown.size(), sources.size());
    int changed = 0;
    for (const auto& [place, source] : sources) {
        const QString expected = Translation->Translate(source);
        ASSERT_TRUE(shown.count(place)) << place.toStdString();
        EXPECT_EQ(shown.at(place), expected) << place.toStdString();
        changed += expected != TrimBlanks(source) ? 1 : 0;
    }
    EXPECT_GE(changed, static_cast<int>(sources.size()) / 2);
    form.shown->resize(form.shown->sizeHint().expandedTo(form.size));
    EXPECT_TRUE(form.shown->grab().save(QString::fromLatin1(form.picture)));
}

TEST_F(LanguageRun, ThePagesTheResultsWindowAndTheDialogsSpeakGerman) {
    ASSERT_TRUE(registry.writeInteger(kKey, "LanguageBaseID", 1031));
    DialogAnswer noDialog([](TLanguageDialog* d) { d->reject(); });
    bool checked = false;
    TRunHooks hooks;
    hooks.beforeMessageLoop = [&] {
        checked = true;
        ASSERT_EQ(Translation->ActiveBaseId(), 1031);
        Translation->TestMode = true;  // a text the German file lacks is reported

        // The status bar keeps what the program writes there: the translated state texts.
        MainForm->updateStatusBar();
        const auto panel = [](int i) {
            return MainForm->findChild<QLabel*>(QStringLiteral("StatusBar1Panel%1").arg(i))->text();
        };
        EXPECT_EQ(panel(0), Translation->Translate("Ready"));
        EXPECT_NE(panel(0), "Ready");
        const QString found = FormatText(Translation->Translate("Files found: %d"), {fmtInt(0)});
        EXPECT_EQ(panel(1), found);
        EXPECT_NE(panel(1), "Files found: 0");

        const Form forms[] = {
            {"device page", FormScreen2, [] { return std::make_unique<TFormScreen2>(); },
             QSize(640, 360), TEMBRIX_SOURCE_DIR "/docs/screen2-de.png"},
            {"results window", MainForm, [] { return std::make_unique<TMainForm>(); },
             QSize(1024, 700), TEMBRIX_SOURCE_DIR "/docs/results-de.png"},
            {"about box", AboutDialog, [] { return std::make_unique<TAboutDialog>(); }, QSize(),
             TEMBRIX_SOURCE_DIR "/docs/about-de.png"},
            {"read-error question", RetryAbortIgnoreDlg,
             [] { return std::make_unique<TRetryAbortIgnoreDlg>(); }, QSize(),
             TEMBRIX_SOURCE_DIR "/docs/readerror-de.png"},
            {"folder picker", DirSelectDialog, [] { return std::make_unique<TDirSelectDialog>(); },
             QSize(), TEMBRIX_SOURCE_DIR "/docs/folder-de.png"},
            {"properties", ItemPropertiesDialog,
             [] { return std::make_unique<TItemPropertiesDialog>(); }, QSize(),
             TEMBRIX_SOURCE_DIR "/docs/properties-de.png"},
            {"input box", InputForm, [] { return std::make_unique<TInputForm>(); }, QSize(),
             TEMBRIX_SOURCE_DIR "/docs/input-de.png"},
        };
        for (const Form& form : forms)
            expectGerman(form);
    };
    EXPECT_EQ(run({"NODEBUG"}, hooks, kFormsProgramFolder), 0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(promptsWithCaption("Translation ERROR!").isEmpty())
        << promptsWithCaption("Translation ERROR!").join('\n').toStdString();
}

}  // namespace
