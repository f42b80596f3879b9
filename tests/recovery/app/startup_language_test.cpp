// The language chosen at start: stored, the only one, or the user's choice.
#include "recovery/app/lang.h"
#include "recovery/app/langdlg.h"
#include "recovery/app/screen1.h"

#include "support/LangRunSupport.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// Each test starts with one language file, deutsch.lif, in the program directory, so startup finds
// exactly one language unless a test calls addFrench to offer a second and make the choice
// possible.
class StartupLanguage : public LanguageRun {
protected:
    void SetUp() override {
        LanguageRun::SetUp();
        writeLanguageFile(programDir.filePath("deutsch.lif"), "baseid=1031\r\ndname=Deutsch",
                          {{"Select Action", "Aktion wählen"}});
    }
    void addFrench() {
        writeLanguageFile(programDir.filePath("french.lif"), "baseid=1036\r\ndname=Français",
                          {{"Select Action", "Choisir une action"}});
    }
    // Runs the program and returns the active base id and the first page's title as the user
    // sees them.
    std::pair<int, QString> start(DialogAnswer& answer) {
        // The base id starts at -1 so that a hook that never ran cannot pass for English (0) or
        // any shipped id.
        std::pair<int, QString> seen{-1, {}};
        TRunHooks hooks;
        // Runs once startup has picked a language and built the first page, just before the
        // message loop begins, so it sees the state the user would see first.
        hooks.beforeMessageLoop = [&] {
            seen.first = Translation->ActiveBaseId();
            seen.second = FormScreen1->findChild<QLabel*>("LabelSelectAction")->text();
            EXPECT_EQ(LanguageDialog, nullptr);  // freed after the choice
        };
        EXPECT_EQ(run({"NODEBUG"}, hooks, programDir.path()), 0);
        (void)answer;
        return seen;
    }
    // Gives no value when startup stored nothing, which is how the cancel test tells "not stored"
    // from any id.
    std::optional<std::int32_t> stored() { return registry.readInteger(kKey, "LanguageBaseID"); }
};

TEST_F(StartupLanguage, TheOnlyLanguageIsActivatedAndStoredWithoutAsking) {
    DialogAnswer answer([](TLanguageDialog* d) { d->reject(); });
    const auto [active, title] = start(answer);
    EXPECT_EQ(answer.shown, 0);
    EXPECT_EQ(active, 1031);
    EXPECT_EQ(title, QString::fromUtf8("Aktion wählen"));
    EXPECT_EQ(stored(), 1031);
}

TEST_F(StartupLanguage, AStoredChoiceIsActivatedAndNotWrittenAgain) {
    addFrench();
    // A stored 1036 matches the French file added just above, so no dialog is expected.
    ASSERT_TRUE(registry.writeInteger(kKey, "LanguageBaseID", 1036));
    // Any registry write now fails, and the loop below checks that no such failure was ever
    // reported, which proves the stored choice was not written back.
    registry.failChanges = true;  // a write would fail and be reported
    DialogAnswer answer([](TLanguageDialog* d) { d->reject(); });
    const auto [active, title] = start(answer);
    EXPECT_EQ(answer.shown, 0);
    EXPECT_EQ(active, 1036);
    EXPECT_EQ(title, "Choisir une action");
    for (const platform::PromptRequest& r : prompts)
        EXPECT_FALSE(r.text.startsWith("Could not write to registry")) << r.text.toStdString();
}

TEST_F(StartupLanguage, TheUsersChoiceIsStored) {
    addFrench();
    // A stored id that matches no language file counts as no choice, so the dialog is shown even
    // though a value exists.
    ASSERT_TRUE(registry.writeInteger(kKey, "LanguageBaseID", 1049));  // no longer shipped
    DialogAnswer answer([](TLanguageDialog* d) {
        auto* list = d->findChild<QListWidget*>("ListBoxLanguages");
        list->setCurrentItem(list->findItems("Deutsch", Qt::MatchExactly).first());
        d->findChild<QPushButton*>("ButtonOK")->click();
    });
    const auto [active, title] = start(answer);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(active, 1031);
    EXPECT_EQ(stored(), 1031);
}

// No hooks are passed here; the dialog answer reads the first page's window title while the
// question is still open.
TEST_F(StartupLanguage, BehindTheQuestionTheFirstPageShowsTheProductName) {
    addFrench();
    QString behind;
    DialogAnswer answer([&](TLanguageDialog* d) {
        behind = FormScreen1->windowTitle();
        d->reject();
    });
    EXPECT_EQ(run({"NODEBUG"}, {}, programDir.path()), 0);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(behind, "Ardmoor Tembrix 3.3");
}

TEST_F(StartupLanguage, CancellingTheChoiceKeepsEnglishAndStoresNothing) {
    addFrench();
    DialogAnswer answer([](TLanguageDialog* d) { d->reject(); });
    const auto [active, title] = start(answer);
    EXPECT_EQ(answer.shown, 1);
    // Cancelling leaves base id 0, the untranslated English strings, as the title check below
    // shows.
    EXPECT_EQ(active, 0);
    EXPECT_EQ(title, "Select Action");
    EXPECT_FALSE(stored().has_value());
}

}  // namespace
