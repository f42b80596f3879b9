// The small dialogs: input box, folder picker, properties.

#include "recovery/app/propdlg.h"
#include "support/QtPrinters.h"
#include "support/WizardFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Answers the next modal dialog from its own event loop.
void whenShown(std::function<void(QWidget*)> act) {
    // A zero-delay timer fires only once the dialog's own modal event loop is running, so the
    // active modal widget is the dialog being executed; act receives null if no modal dialog is
    // up.
    QTimer::singleShot(0, [act = std::move(act)] { act(QApplication::activeModalWidget()); });
}

// ASSERT_NE inside a void helper only returns from this helper, so a missing dialog fails the test
// without typing or accepting.
void typeAndAccept(QWidget* dialog, const QString& text) {
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QLineEdit*>("InputEdit")->setText(text);
    static_cast<QDialog*>(dialog)->accept();
}

TEST_F(Wizard, InputBoxGivesTheTextOnOkOnlyAndStartsEmpty) {
    QString text = "kept";
    QString shown;
    // The edit's text is read before rejecting, which shows the box opens empty even though the
    // passed string holds "kept".
    whenShown([&](QWidget* d) {
        shown = d->findChild<QLineEdit*>("InputEdit")->text();
        static_cast<QDialog*>(d)->reject();
    });
    EXPECT_FALSE(InputForm->Execute("Caption", "Prompt", text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(shown, "");
    whenShown([](QWidget* d) { typeAndAccept(d, "new name"); });
    EXPECT_TRUE(InputForm->Execute("Caption", "Prompt", text));
    EXPECT_EQ(text, "new name");
    EXPECT_EQ(InputForm->windowTitle(), "Caption");
}

TEST_F(Wizard, FolderPickerCreatesAFolderOrReportsTheFailure) {
    const QString base = world().path("create");
    QDir().mkpath(base);
    DirSelectDialog->SelectFolder(base);
    EXPECT_EQ(DirSelectDialog->ComboPath(), base);
    EXPECT_EQ(DirSelectDialog->findChild<QLabel*>("LabelDirectory")->text(), base + "/");

    // Button3Click asks for a name through the input box and creates it under the shown folder;
    // success raises no prompt.
    whenShown([](QWidget* d) { typeAndAccept(d, "photos"); });
    DirSelectDialog->Button3Click();
    EXPECT_TRUE(QFileInfo(base + "/photos").isDir());
    EXPECT_TRUE(prompts.empty());

    // An empty name names the shown folder itself, which exists.
    whenShown([](QWidget* d) { typeAndAccept(d, ""); });
    // The empty name gives base plus "/", which already exists, so creation fails and exactly one
    // warning is recorded.
    DirSelectDialog->Button3Click();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "Cannot create directory " + base + "/");
    EXPECT_EQ(prompts[0].icon, platform::PromptIcon::Warning);

    // Each queued folder choice answers one folder-chooser request; the null choice cancels, so
    // Execute returns false.
    folderChoices.push_back(base + "/photos");
    EXPECT_TRUE(DirSelectDialog->Execute("Where?", false));
    EXPECT_EQ(DirSelectDialog->Directory, base + "/photos");
    folderChoices.push_back(std::nullopt);
    EXPECT_FALSE(DirSelectDialog->Execute("Where?", false));
}

TEST_F(Wizard, PropertiesTakeTheEditsBackAndTextThatIsNoNumberGivesZero) {
    TItemPropertiesDialog dialog;
    dialog.Name = "Raw00001.JPG";
    dialog.Size = 1234;
    dialog.Cluster = 7;
    dialog.RawSector = 5000000000;
    whenShown([](QWidget* d) {
        // "12ab" is not a whole number, so on accept Size is taken back as 0.
        d->findChild<QLineEdit*>("EditSize")->setText("12ab");
        d->findChild<QLineEdit*>("EditName")->setText("Holiday.JPG");
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_TRUE(dialog.Execute(false, true));
    EXPECT_EQ(dialog.Name, "Holiday.JPG");
    EXPECT_EQ(dialog.Size, 0);
    EXPECT_EQ(dialog.Cluster, 7);  // hidden row: unchanged
    EXPECT_EQ(dialog.RawSector, 5000000000);
    // With the first argument false, the cluster edit is hidden, which is why Cluster kept 7.
    EXPECT_FALSE(dialog.findChild<QLineEdit*>("EditCluster")->isVisibleTo(&dialog));

    whenShown([](QWidget* d) {
        d->findChild<QLineEdit*>("EditSize")->setText("99");
        static_cast<QDialog*>(d)->reject();
    });
    // Rejecting discards the typed "99", so Size keeps the 0 from the earlier accept.
    EXPECT_FALSE(dialog.Execute(true, true));
    EXPECT_EQ(dialog.Size, 0);
}

}  // namespace
