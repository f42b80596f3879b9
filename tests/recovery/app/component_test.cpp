// Translation of the controls of a form, and the language dialog.
#include "recovery/app/lang.h"
#include "recovery/app/langdlg.h"

#include "platform/desktop/Prompt.h"
#include "support/ModalPrompts.h"

#include "support/LangRunSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh folder holding de.lif: base id 1031, display name Deutsch, a font
// replacement from Liberation Sans to DejaVu Serif enlarged by 3, and the source-to-German pairs;
// "\\n" in a key stands for a line break.
class Translated : public ::testing::Test {
protected:
    void SetUp() override {
        app();
        writeLanguageFile(dir.filePath("de.lif"),
                          "baseid=1031\r\ndname=Deutsch\r\nReplaceFontFrom0=Liberation Sans\r\n"
                          "ReplaceFontTo0=DejaVu Serif\r\nReplaceFontTo0Enlargement=3\r\n",
                          {{"Select Action", "Aktion wählen"},
                           {"Recover\\n&Photos", "&Fotos\\nretten"},
                           {"&File", "&Datei"},
                           {"E&xit", "&Beenden"},
                           {"Keep", "Behalten"},
                           {"Starts the scan", "Startet die Suche"},
                           {"$companyname$ $productnamelong$ $version$",
                            "$productnamelong$ $version$ von $companyname$"}});
        // Product.version is set so $version$ in a text has a value to resolve to.
        LangInitialize();
        Translation->Product.version = "3.3";
        ASSERT_TRUE(Translation->LoadLanguageList(dir.path()));
    }
    void TearDown() override { LangFinalize(); }

    QTemporaryDir dir;
    QStringList reports;
    // Every box is recorded rather than shown and answered Ok; ControlsByKind fails on any
    // recorded text.
    testsupport::ScopedModalPrompts recordPrompts{[this](const platform::PromptRequest& r) {
        reports << r.text;
        return platform::PromptResult::Ok;
    }};
};

TEST_F(Translated, ControlsByKind) {
    // TestMode is switched on, so the final check on reports also fails if a translated text was
    // missing.
    ASSERT_TRUE(Translation->SwitchToLanguage(1031));
    Translation->TestMode = true;

    QWidget form;
    form.setWindowTitle("$companyname$ $productnamelong$ $version$");
    // Replacement example: Liberation Sans at 10 points becomes DejaVu Serif at 10 + 3 = 13, as
    // checked below; the tree only has its family checked.
    QFont font("Liberation Sans", 10);
    auto* title = new QLabel("Select Action", &form);
    title->setFont(font);
    // The "\r\n" in the caption matches the "\\n" in the file's key, and the German text comes
    // back with a plain "\n".
    auto* button = new QPushButton("Recover\r\n&Photos", &form);
    button->setToolTip("Starts the scan");
    auto* check = new QCheckBox("Keep", &form);
    check->setToolTip("Starts the scan");
    auto* path = new QLabel("/home/user/recovered", &form);
    // A control with translate set to false is skipped, so this path stays as written.
    path->setProperty("translate", false);
    auto* tree = new QTreeView(&form);
    tree->setFont(font);
    auto* bar = new QMenuBar(&form);
    QMenu* file = bar->addMenu("&File");
    QAction* exit = file->addAction("E&xit");
    // Only the part before the tab is translated; the shortcut after it is kept, giving
    // "Behalten\tCtrl+K".
    QAction* keep = file->addAction("Keep\tCtrl+K");
    QAction* separator = file->addSeparator();
    auto* picture = new QLabel(&form);
    auto* status = new QStatusBar(&form);
    // Panel inside the status bar, which the check below expects to stay in English.
    auto* panel = new QLabel("Select Action", status);

    Translation->TranslateComponent(&form);

    // Translation comes first, then placeholder substitution: "$productnamelong$ $version$ von
    // $companyname$" resolves to "Tembrix 3.3 von Ardmoor".
    EXPECT_EQ(form.windowTitle(), "Tembrix 3.3 von Ardmoor");
    EXPECT_EQ(title->text(), QString::fromUtf8("Aktion wählen"));
    EXPECT_EQ(title->font().family(), "DejaVu Serif");
    EXPECT_EQ(title->font().pointSize(), 13);
    EXPECT_EQ(tree->font().family(), "DejaVu Serif");
    EXPECT_EQ(button->text(), "&Fotos\nretten");
    EXPECT_EQ(button->toolTip(), "Startet die Suche");
    // Check boxes keep their caption but not their hint; marked controls keep everything.
    EXPECT_EQ(check->text(), "Keep");
    EXPECT_EQ(check->toolTip(), "Startet die Suche");
    EXPECT_EQ(path->text(), "/home/user/recovered");
    EXPECT_EQ(file->title(), "&Datei");
    EXPECT_EQ(file->menuAction()->text(), "&Datei");
    EXPECT_EQ(exit->text(), "&Beenden");
    EXPECT_EQ(keep->text(), "Behalten\tCtrl+K");
    EXPECT_TRUE(separator->text().isEmpty());
    EXPECT_TRUE(picture->text().isEmpty());
    EXPECT_EQ(panel->text(), "Select Action");
    // Every text was translated exactly once: nothing was missing.
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
}

// No language is switched on, so titles keep their placeholders and only surrounding spaces are
// cut; the "\r\n" stays, and no font is set on the widget.
TEST_F(Translated, WithoutALanguageOnlyTrims) {
    QWidget form;
    form.setWindowTitle("$companyname$ $productnamelong$");
    auto* button = new QPushButton(" Recover\r\n&Photos ", &form);
    const QFont before = button->font();
    Translation->TranslateComponent(&form);
    EXPECT_EQ(form.windowTitle(), "$companyname$ $productnamelong$");
    EXPECT_EQ(button->text(), "Recover\r\n&Photos");
    EXPECT_EQ(button->font(), before);
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetFont));
}

// Answers the next modal dialog when it shows.
void whenModal(std::function<void(TLanguageDialog*)> answer) {
    QTimer::singleShot(0, [answer] {
        auto* dialog = dynamic_cast<TLanguageDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            whenModal(answer);
            return;
        }
        answer(dialog);
    });
}

TEST_F(Translated, LanguageDialogSortsNamesAndReturnsTheListIndex) {
    writeLanguageFile(dir.filePath("a_spanish.lif"), "baseid=1034\r\ndname=Spanish", {});
    writeLanguageFile(dir.filePath("b_english.lif"), "baseid=1033\r\ndname=English", {});
    writeLanguageFile(dir.filePath("c_german.lif"), "baseid=1031\r\ndname=German", {});
    // Restarted so the language list is rebuilt from the folder, which now holds four files
    // including de.lif.
    LangFinalize();
    LangInitialize();
    ASSERT_TRUE(Translation->LoadLanguageList(dir.path()));
    ASSERT_EQ(Translation->LanguageCount(), 4);

    TLanguageDialog dialog;
    QStringList shown;
    QString preselected;
    // Queued before Execute, because Execute blocks until the dialog is closed.
    whenModal([&](TLanguageDialog* d) {
        auto* list = d->findChild<QListWidget*>("ListBoxLanguages");
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        preselected = list->currentItem() ? list->currentItem()->text() : QString();
        list->setCurrentItem(list->findItems("German", Qt::MatchExactly).first());
        d->findChild<QPushButton*>("ButtonOK")->click();
    });
    int index = -1;
    EXPECT_TRUE(dialog.Execute(index));
    // Names are shown sorted by display name, not in file order.
    EXPECT_EQ(shown, QStringList({"Deutsch", "English", "German", "Spanish"}));
    EXPECT_EQ(preselected, "English");
    EXPECT_EQ(index, 2);  // a_spanish, b_english, c_german, de

    // A rejected dialog makes Execute return false.
    whenModal([](TLanguageDialog* d) { d->reject(); });
    index = -1;
    EXPECT_FALSE(dialog.Execute(index));
}

TEST_F(Translated, LanguageDialogWithoutLanguagesShowsNothing) {
    LangFinalize();
    LangInitialize();
    // No language list was loaded and no answer is queued, so the test relies on Execute returning
    // without ever opening the dialog.
    TLanguageDialog dialog;
    int index = 5;
    EXPECT_FALSE(dialog.Execute(index));
    EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
