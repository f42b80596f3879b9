// The device page in German with every missing text reported (as TRANSLTEST does): each
// question, warning, refusal and dialog title the page shows is in the language file.

#include "platform/base/FormatText.h"
#include "support/QtPrinters.h"
#include "support/ShippedLanguage.h"
#include "support/WizardFixture.h"

#include <QFileDialog>
#include <QLabel>

using platform::PromptResult;

namespace {

// What the user does on the page; each path shows the texts named in its comment.
struct Walk {
    const char* name;
    std::function<void(class GermanPage&)> run;
};

class GermanPage : public Wizard, public ::testing::WithParamInterface<Walk> {
public:
    using Wizard::answers;
    using Wizard::folderChoices;
    using Wizard::imageChoice;

    // Selects a drive named by its English name's start, as the German list shows it.
    void pick(const char* drive) {
        showDevicePage();
        const QString english = QString::fromLatin1(drive);
        const QString letterDrive = QStringLiteral("Windows drive ");
        const QString shown = english.startsWith(letterDrive)
                                  ? FormatText(german.translated("Windows drive %s:"),
                                               {fmtStr(english.mid(letterDrive.size(), 1))})
                                  : german.translated(english);
        QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < tree()->topLevelItemCount(); ++i)
            if (tree()->topLevelItem(i)->text(0).startsWith(shown))
                item = tree()->topLevelItem(i);
        ASSERT_NE(item, nullptr) << shown.toStdString();
        tree()->setCurrentItem(item);
    }
    // Starts a backup of a drive into a file of the world folder; the save dialog's title is
    // kept.
    void backup(const char* drive, const char* target) {
        FormScreen1->Action = BackupDevice;
        pick(drive);
        QTimer::singleShot(0, [this, target] {
            auto* dialog = FormScreen2->findChild<QFileDialog*>("SaveDialog1");
            ASSERT_NE(dialog, nullptr);
            dialogTitles << dialog->windowTitle();
            dialog->selectFile(world().path(target));
            static_cast<QDialog*>(dialog)->accept();
        });
        FormScreen2->BackupMedia();
    }
    QStringList dialogTitles;

protected:
    ShippedLanguageInForce german{1031};
};

const Walk kWalks[] = {
    // The hard-disk warning.
    {"HardDisk", [](GermanPage& p) { p.pick(kDisk); }},
    // Not enough room: Yes, the folder picker (its prompt) cancelled, asked again, No.
    {"NotEnoughRoom",
     [](GermanPage& p) {
         p.answers = {PromptResult::Yes, PromptResult::No};
         p.folderChoices.push_back(std::nullopt);
         p.pick(kHuge);
         p.dialogTitles << DirSelectDialog->findChild<QLabel*>("LabelPrompt")->text();
     }},
    // The work folder lies on the drive.
    {"WorkFolderOnDrive",
     [](GermanPage& p) {
         FormScreen2->FolderOnDevice = [](const QString&, const TDevice&) { return true; };
         p.pick(kCard);
     }},
    // The image entry: its open dialog, the partition question.
    {"ImageFile",
     [](GermanPage& p) {
         p.imageChoice = world().path("scan.img");
         p.pick(kImageEntry);
     }},
    // The image entry given a folder.
    {"ImageIsAFolder",
     [](GermanPage& p) {
         p.imageChoice = world().path("cache");
         p.pick(kImageEntry);
     }},
    // The backup's save dialog, and its refusal to write onto the drive it reads.
    {"BackupOntoTheDrive", [](GermanPage& p) { p.backup(kCard, "card.img"); }},
    // The backup's refusal for want of space.
    {"BackupWithoutSpace",
     [](GermanPage& p) {
         p.answers = {PromptResult::No};
         p.backup(kHuge, "huge-backup.img");
     }},
};

TEST_P(GermanPage, ShowsNoTextMissingFromTheLanguage) {
    ASSERT_TRUE(german.active());
    GetParam().run(*this);

    QStringList shown;
    QStringList missing;
    for (const platform::PromptRequest& r : prompts)
        (r.caption == ShippedLanguageInForce::kMissingCaption ? missing : shown) << r.text;
    for (const platform::FileDialogRequest& r : fileDialogs)
        shown << r.title;
    shown << dialogTitles;
    EXPECT_TRUE(missing.isEmpty()) << missing.join('\n').toStdString();
    ASSERT_FALSE(shown.isEmpty());
    // None is left as an English source text (which the language would turn into German).
    for (const QString& text : shown)
        EXPECT_EQ(text, german.translated(text)) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, GermanPage, ::testing::ValuesIn(kWalks),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
