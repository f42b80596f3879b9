/*
 * Checks the translation of the windows by the strings tables: which widgets get both a table
 * entry and the product name put in for its placeholders, that the windows built at start speak
 * German when German is chosen, that the help page, Qt's own dialog texts and medium sizes follow
 * the loaded table's language, and that every text the English windows and menus show has a German
 * entry.
 */
#include "support/MacAppFixture.h"

#include "mac/app/ActionController.h"
#include "mac/app/DriveWindow.h"
#include "mac/app/InfoController.h"
#include "mac/app/InfoWindow.h"
#include "mac/app/MacMain.h"
#include "mac/app/MainMenu.h"
#include "mac/app/MediumSizeText.h"
#include "mac/app/OptionsController.h"
#include "mac/app/OptionsWindow.h"
#include "mac/app/TranslateStrings.h"
#include "mac/app/WipeController.h"
#include "mac/engine/Lang.h"
#include "mac/engine/StringsTable.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTranslator>
#include <QVBoxLayout>

namespace {

using Translation = MacApp;

// Parses a table given inline; a parse error fails the running test with the parser's reason, and
// an empty table is returned so the test still runs to its expectations.
StringsTable table(const char* text) {
    QString error;
    auto t = StringsTable::parse(text, &error);
    EXPECT_TRUE(t.has_value()) << error.toStdString();
    return t.value_or(StringsTable());
}

// Both tables' entries are keyed by the untranslated text, placeholder included, so a lookup
// happens before the product name is put in.
TEST_F(Translation, TitlesGetTheProductNameLabelsTheEntryAlone) {
    Lang::sharedInstance().setTable(
        table("\"About $AppNameShort\" = \"Über $AppNameShort\";\n"
              "\"Plain\" = \"Schlicht\";"));
    QWidget window;
    window.setWindowTitle("About $AppNameShort");
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton("About $AppNameShort");
    auto* label = new QLabel("About $AppNameShort");
    auto* box = new QGroupBox("About $AppNameShort");
    auto* popUp = new QComboBox;
    popUp->addItems({"Plain", "About $AppNameShort", "Untranslated $AppNameLong"});
    auto* tabs = new QTabWidget;
    auto* page = new QWidget;
    auto* inner = new QPushButton("Plain", page);
    tabs->addTab(page, "About $AppNameShort");
    // Added to the layout, every widget becomes a descendant of window, so the single walk from
    // window reaches them all, including inner, which sits on a tab page.
    for (QWidget* w : std::initializer_list<QWidget*>{button, label, box, popUp, tabs})
        layout->addWidget(w);
    QMenuBar bar;
    QMenu* menu = bar.addMenu("About $AppNameShort");
    QAction* item = menu->addAction("About $AppNameShort");
    QMenu* sub = menu->addMenu("Plain");
    QAction* subItem = sub->addAction("Quit $AppNameLong");

    translateStrings(&window);
    // The menu bar is not inside window, so it is walked on its own, reaching the sub-menu through
    // its parent menu.
    translateStrings(&bar);

    EXPECT_EQ(window.windowTitle(), "Über Tembrix");
    EXPECT_EQ(button->text(), "Über Tembrix");
    // Labels are translated but keep the placeholder as it stands.
    EXPECT_EQ(label->text(), "Über $AppNameShort");
    EXPECT_EQ(box->title(), "Über Tembrix");
    EXPECT_EQ(popUp->itemText(0), "Schlicht");
    EXPECT_EQ(popUp->itemText(1), "Über Tembrix");
    // A text with no table entry still gets the product name.
    EXPECT_EQ(popUp->itemText(2), "Untranslated Tembrix");
    // Tab titles, like labels, keep the placeholder.
    EXPECT_EQ(tabs->tabText(0), "Über $AppNameShort");
    EXPECT_EQ(inner->text(), "Schlicht");
    EXPECT_EQ(menu->title(), "Über Tembrix");
    EXPECT_EQ(item->text(), "Über Tembrix");
    EXPECT_EQ(sub->title(), "Schlicht");
    EXPECT_EQ(subItem->text(), "Quit Tembrix");
}

TEST_F(Translation, GermanTableTranslatesTheWindows) {
    // The table is chosen before start, so the windows are translated as they are built.
    useGerman();
    auto control = start();
    const ActionWindow* action = control->getActionController()->window();
    EXPECT_EQ(action->windowTitle(), "Tembrix");
    EXPECT_EQ(action->recoverPhotos->text(), "Fotos wiederherstellen");
    EXPECT_EQ(action->eraseMedia->text(), "Medium löschen");
    EXPECT_EQ(action->options->text(), "Optionen...");
    const QList<QAction*> menus = action->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), "Tembrix");
    EXPECT_EQ(menus[0]->menu()->actions().last()->text(), "Tembrix beenden");
    EXPECT_EQ(menus[1]->text(), "Hilfe");
    EXPECT_EQ(menus[1]->menu()->actions().first()->text(), "Tembrix Hilfe");

    OptionsController* options = control->getOptionsController();
    options->show();
    const OptionsWindow* w = options->window();
    EXPECT_EQ(w->windowTitle(), "Optionen");
    EXPECT_EQ(w->okButton->text(), "OK");
    EXPECT_EQ(w->cancelButton->text(), "Abbrechen");
    EXPECT_EQ(w->oMaxFileSizeSwitch->text(), "Dateigröße begrenzen auf:");
    // The fourth entry of the search-for pop-up.
    EXPECT_EQ(w->oSearchFor->itemText(3), "Fotos");

    const InfoWindow* info = control->getInfoController()->window();
    EXPECT_EQ(info->windowTitle(), "Medien formatieren");
    EXPECT_EQ(info->formatButton->text(), "Formatieren...");
}

// In German the help page, Qt's own texts (the folder chooser) and the sizes speak German too;
// in English all stays English with the C decimal point.
TEST_F(Translation, HelpQtTextsAndSizesFollowTheTablesLanguage) {
    const struct {
        const char* language;
        const char* page;
        const char* heading;
        const char* lookIn;
        const char* size;
    } cases[] = {
        {"de", "/de.lproj/FormatHelp/formathelp.html", "Eine Speicherkarte formatieren",
         "Suchen in:", "15189,50 MB"},
        {"en", "/FormatHelp/formathelp.html", "Formatting a memory card",
         "Look in:", "15189.50 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Loading a table here also decides the language of the help page, Qt's texts and the
        // number format checked below.
        Lang::sharedInstance().loadTable(buildBin(), {c.language});
        // Cleared so that the first line logged afterwards is the path of the help page that
        // showText opens.
        log.clear();
        InfoController info;
        info.showText();
        // The German page lies under de.lproj, the English one at the top of the build folder.
        EXPECT_EQ(log.value(0), buildBin() + c.page);
        EXPECT_TRUE(info.window()->oInfos->toPlainText().contains(QString::fromUtf8(c.heading)));

        QTranslator qtTexts;
        // Qt's own translations are expected to load only for German.
        EXPECT_EQ(InstallQtTexts(qtTexts), std::string(c.language) == "de");
        QFileDialog folders;
        // Only Qt's own dialog, not the platform's, holds the lookInLabel child looked up below.
        folders.setOption(QFileDialog::DontUseNativeDialog);
        folders.setFileMode(QFileDialog::Directory);
        const auto* lookIn = folders.findChild<QLabel*>("lookInLabel");
        ASSERT_NE(lookIn, nullptr);
        EXPECT_EQ(lookIn->text(), QString::fromUtf8(c.lookIn));

        // 31116288 - 8192 = 31108096 sectors of 512 bytes are 15927345152 bytes, which is 15189.5
        // times 1048576, so the size is shown in units of 2^20 bytes with two decimals and the
        // language's decimal separator.
        EXPECT_EQ(MediumSizeText(31116288 - 8192, 512), c.size);
    }
}

// Every text the English windows show has an entry in the German table.
TEST_F(Translation, GermanTableCoversEveryWindowText) {
    auto control = start();
    // As in the German test, the options window is shown before its widgets are read.
    control->getOptionsController()->show();
    QStringList texts;
    auto collect = [&texts](QWidget* root) {
        if (!root->windowTitle().isEmpty())
            texts << root->windowTitle();
        for (auto* b : root->findChildren<QAbstractButton*>())
            texts << b->text();
        for (auto* l : root->findChildren<QLabel*>())
            texts << l->text();
        for (auto* g : root->findChildren<QGroupBox*>())
            texts << g->title();
        for (auto* c : root->findChildren<QComboBox*>())
            for (int i = 0; i < c->count(); ++i)
                texts << c->itemText(i);
    };
    collect(control->getActionController()->window());
    collect(control->getOptionsController()->window());
    collect(control->getInfoController()->window());
    collect(control->getWipeController()->window());
    // The drive window and main menu are built directly rather than through the controller.
    DriveWindow drives;
    collect(&drives);
    MainMenu menu;
    for (QAction* top : menu.actions()) {
        texts << top->text();
        // Separators carry no text to translate.
        for (QAction* a : top->menu()->actions())
            if (!a->isSeparator())
                texts << a->text();
    }
    QString error;
    auto german = StringsTable::load(buildBin() + "/de.lproj/Localizable.strings", &error);
    ASSERT_TRUE(german.has_value()) << error.toStdString();
    // Each missing text is reported once even when several widgets show it.
    texts.removeDuplicates();
    for (const QString& t : texts) {
        bool number = false;
        t.toInt(&number);
        // Empty texts, whole numbers and the product name need no entry.
        if (t.isEmpty() || number || t == "Tembrix")
            continue;
        EXPECT_TRUE(german->contains(t)) << t.toStdString();
    }
}

}  // namespace
