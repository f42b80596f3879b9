// The device page: listing, the checks of a picked device and of the work folder, Start.

#include "recovery/app/WorkFolder.h"
#include "recovery/engine/devices.h"
#include "recovery/engine/helpers.h"
#include "support/QtPrinters.h"
#include "support/WizardFixture.h"

#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

using platform::PromptResult;

namespace {

// One row of device checks; answers, folder choices and expected prompts must line up with the
// order in which the checks ask.
struct CheckCase {
    const char* name;
    const char* drive;
    bool workFolderOnDrive;                       // the first work folder lies on the drive
    std::vector<PromptResult> answers;            // of the questions, in order
    std::vector<std::optional<QString>> folders;  // folder picker answers (nullopt: Cancel)
    std::vector<const char*> expectedPrompts;     // the start of each text, in order
    bool accepted;
    bool newWorkFolder;  // the work folder is then <picked>/TXTMP2/
};

// A folder that holds the work folders 0 and 1 already.
QString pickedFolder() {
    const QString folder = world().path("picked");
    QDir(folder).mkpath("TXTMP0");
    QDir(folder).mkpath("TXTMP1");
    return folder;
}

// Only text prefixes; the tests compare them with startsWith.
const char kHardDisk[] = "This software is not designed to work with hard disks.\nPlease ensure";
const char kNoRoom[] = "There might be not enough free space for recovering files to drive ";
const char kOnDrive[] = "Drive D is not recommended for recovery";

// Traced row: NotEnoughRoomPickerCancelledAsksAgain answers Yes, the picker is cancelled, the
// question comes back, and No keeps the card accepted. WorkFolderOnDriveRefused shows that No to
// the drive question refuses the device.
const CheckCase kCheckCases[] = {
    {"CardIsAccepted", kCard, false, {}, {}, {}, true, false},
    {"HardDiskIsWarnedAndAccepted", kDisk, false, {}, {}, {kHardDisk}, true, false},
    {"NotEnoughRoomAnsweredNo", kHuge, false, {PromptResult::No}, {}, {kNoRoom}, true, false},
    {"NotEnoughRoomPickerCancelledAsksAgain",
     kHuge,
     false,
     {PromptResult::Yes, PromptResult::No},
     {std::nullopt},
     {kNoRoom, kNoRoom},
     true,
     false},
    {"WorkFolderOnDriveRefused", kCard, true, {PromptResult::No}, {}, {kOnDrive}, false, false},
    {"WorkFolderOnDriveMovedToPickedFolder",
     kCard,
     true,
     {PromptResult::Yes},
     {QString("picked")},
     {kOnDrive},
     true,
     true},
    {"ImageDialogCancelled", kImageEntry, false, {}, {}, {}, false, false},
};

class DeviceChecks : public Wizard, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(DeviceChecks, AcceptOrRefuseTheDevice) {
    const CheckCase& c = GetParam();
    const QString firstWorkFolder = MainForm->TempPath;
    // Only the first work folder counts as lying on the drive, so after a move to the picked
    // folder the check passes.
    FormScreen2->FolderOnDevice = [&](const QString& folder, const TDevice&) {
        return c.workFolderOnDrive && folder == firstWorkFolder;
    };
    for (PromptResult a : c.answers)
        answers.push_back(a);
    for (const std::optional<QString>& f : c.folders)
        folderChoices.push_back(f ? std::optional<QString>(pickedFolder()) : std::nullopt);

    showDevicePage();
    select(c.drive);

    const QStringList texts = promptTexts();
    ASSERT_EQ(texts.size(), static_cast<qsizetype>(c.expectedPrompts.size()))
        << texts.join("\n").toStdString();
    for (std::size_t i = 0; i < c.expectedPrompts.size(); ++i)
        EXPECT_TRUE(texts[static_cast<qsizetype>(i)].startsWith(c.expectedPrompts[i]))
            << texts[static_cast<qsizetype>(i)].toStdString();
    // The picker must open once per folder answer, and every scripted answer must be used.
    EXPECT_EQ(folderDialogs, static_cast<int>(c.folders.size()));
    EXPECT_TRUE(answers.empty());

    if (c.accepted) {
        EXPECT_EQ(FormScreen2->SelectedDevice, device(c.drive));
        EXPECT_TRUE(item(c.drive)->isSelected());
        EXPECT_TRUE(startEnabled());
    } else {
        EXPECT_EQ(FormScreen2->SelectedDevice, nullptr);
        EXPECT_TRUE(tree()->selectedItems().isEmpty());
        EXPECT_FALSE(startEnabled());
    }
    // The work folder only changes when a row moves it, for example to <world>/picked/TXTMP2/.
    EXPECT_EQ(MainForm->TempPath,
              c.newWorkFolder ? world().path("picked") + "/TXTMP2/" : firstWorkFolder);
}

// Each instance is named by its row's name.
INSTANTIATE_TEST_SUITE_P(Table, DeviceChecks, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(Wizard, NotEnoughRoomNamesTheWorkFolderRootAndTheDrive) {
    answers.push_back(PromptResult::No);
    showDevicePage();
    select(kHuge);
    ASSERT_EQ(prompts.size(), 1u) << promptTexts().join('\n').toStdString();
    // First placeholder: root of the current work folder; second: the name of the huge device.
    const QString root = ExtractDriveRoot(MainForm->TempPath);
    // trimmed() drops the template's trailing space, so the comparison is exact.
    EXPECT_EQ(prompts[0].text,
              QString("There might be not enough free space for recovering files to drive %1 "
                      "during recovering the selected drive %2.  It is recommended that you "
                      "select a folder for temporary files on another drive that has as much "
                      "free disk space  as the size of the media you are trying to recover.  Do "
                      "you want to select another drive than drive %1 for temporary files? ")
                  .arg(root, device(kHuge)->name)
                  .trimmed());
    EXPECT_EQ(prompts[0].icon, platform::PromptIcon::Warning);
    EXPECT_EQ(prompts[0].buttons, platform::PromptButtons::YesNo);
}

TEST_F(Wizard, ListsEveryDeviceOnceAndKeyboardSelectionIsChecked) {
    showDevicePage();
    QStringList names;
    for (int i = 0; i < tree()->topLevelItemCount(); ++i)
        names << tree()->topLevelItem(i)->text(0);
    // One line per device in DeviceList, card first and the image entry last.
    ASSERT_EQ(names.size(), MainForm->DeviceList->count()) << names.join("\n").toStdString();
    EXPECT_TRUE(names.first().startsWith(kCard));
    EXPECT_EQ(names.last(), kImageEntry);
    EXPECT_FALSE(startEnabled());

    // The card is current but not selected; Down selects the hard disk with the keyboard.
    tree()->setCurrentItem(item(kCard), 0, QItemSelectionModel::NoUpdate);
    EXPECT_TRUE(prompts.empty());
    QTest::keyClick(tree(), Qt::Key_Down);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(prompts[0].text.startsWith(kHardDisk));
    EXPECT_EQ(FormScreen2->SelectedDevice, device(kDisk));
    EXPECT_TRUE(startEnabled());

    // Going back and forth keeps the same list.
    FormScreen2->close();
    EXPECT_TRUE(FormScreen1->isVisible());
    FormScreen2->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(tree()->topLevelItemCount(), names.size());
}

// Start must hand the accepted device and the first page's action to the main form, then hide the
// device page.
TEST_F(Wizard, StartHandsTheAcceptedDeviceToTheResultsWindow) {
    FormScreen1->Action = RecoverVideos;
    showDevicePage();
    select(kCard);
    QTest::mouseClick(FormScreen2->findChild<QPushButton*>("LbSpeedButtonStart"), Qt::LeftButton);
    EXPECT_FALSE(FormScreen2->isVisible());
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_EQ(MainForm->CurrentDevice, device(kCard));
    EXPECT_EQ(MainForm->SessionAction, RecoverVideos);
}

// The backup: the save dialog is answered with a path (or cancelled) from its own event loop.
class Backup : public Wizard {
protected:
    // The timer is queued before BackupMedia because the save dialog runs its own event loop; it
    // fires inside that loop and either picks the target or cancels.
    void startBackup(const char* drive, std::optional<QString> target) {
        FormScreen1->Action = BackupDevice;
        showDevicePage();
        select(drive);
        ASSERT_TRUE(startEnabled());
        QTimer::singleShot(0, [&] {
            auto* dialog = FormScreen2->findChild<QFileDialog*>("SaveDialog1");
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            if (target) {
                dialog->selectFile(*target);
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        FormScreen2->BackupMedia();
    }
    QString title;
};

// Expected image: the first totalSec * bytesPerSector bytes of card.img, since the file may hold
// more than the device reports.
TEST_F(Backup, WritesTheImageAndReturnsToTheFirstPage) {
    const QString target = world().path("backup-ok.img");
    startBackup(kCard, target);
    EXPECT_EQ(title, "Select a file name and folder for your image file");
    EXPECT_TRUE(promptTexts().isEmpty()) << promptTexts().join("\n").toStdString();
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QFile source(world().path("card.img"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The image holds every sector the device reports, as the device reads them.
    const TDevice* card = device(kCard);
    const QByteArray copy = written.readAll();
    const QByteArray original =
        source.readAll().left(static_cast<qsizetype>(card->totalSec * card->bytesPerSector));
    EXPECT_EQ(copy.size(), original.size());
    EXPECT_TRUE(copy == original);
    EXPECT_FALSE(FormScreen2->isVisible());
    EXPECT_TRUE(FormScreen1->isVisible());
}

struct RefusedBackup {
    const char* name;
    const char* drive;
    const char* target;   // in the world folder; null: the dialog is cancelled
    const char* message;  // start of the one message; null: none
    int questionsBefore;  // asked while the device was checked
};

const char kOnMedia[] = "Cannot save on media you are trying to recover.";

// Traced rows: the card cannot be saved onto card.img, which it reads from; the image entry reads
// scan.img and first asks one question. The huge drive also asks one question before it reports
// too little space.
const RefusedBackup kRefusedBackups[] = {
    {"Cancelled", kCard, nullptr, nullptr, 0},
    {"OntoTheImageTheDriveReads", kCard, "card.img", kOnMedia, 0},
    {"OntoTheOpenImageFile", kImageEntry, "scan.img", kOnMedia, 1},
    {"NotEnoughSpace", kHuge, "huge-backup.img",
     "Not enough free space for saving backup on drive ", 1},
};

class RefusedBackups : public Backup, public ::testing::WithParamInterface<RefusedBackup> {};

TEST_P(RefusedBackups, WriteNothingAndStayOnThePage) {
    const RefusedBackup& c = GetParam();
    // The image entry opens scan.img, the same file the OntoTheOpenImageFile row targets.
    imageChoice = world().path("scan.img");
    const QString source =
        world().path(std::string(c.drive) == kImageEntry ? "scan.img" : "card.img");
    // Snapshot of the source, which must be byte-for-byte the same after the refused backup.
    const QByteArray before = [&] {
        QFile f(source);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    startBackup(c.drive, c.target ? std::optional<QString>(world().path(c.target)) : std::nullopt);

    // The questions of the check (no room; the image's partition table) are answered No.
    QStringList texts = promptTexts();
    ASSERT_GE(texts.size(), c.questionsBefore);
    // The device check's questions are dropped so only the backup's own messages remain.
    texts = texts.mid(c.questionsBefore);
    if (c.message) {
        ASSERT_EQ(texts.size(), 1) << texts.join("\n").toStdString();
        EXPECT_TRUE(texts[0].startsWith(c.message)) << texts[0].toStdString();
    } else {
        EXPECT_TRUE(texts.isEmpty()) << texts.join("\n").toStdString();
    }
    // No row may create the huge backup file.
    EXPECT_FALSE(QFile::exists(world().path("huge-backup.img")));
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == before);
    EXPECT_TRUE(FormScreen2->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedBackups, ::testing::ValuesIn(kRefusedBackups),
                         [](const ::testing::TestParamInfo<RefusedBackup>& p) {
                             return std::string(p.param.name);
                         });

// A backup that did not complete (declined, or failed with its message) is not reported as
// done: the page stays for another try and the file of that name is left as it was.
TEST_F(Backup, UnfinishedBackupStaysOnThePage) {
    const QString old = world().path("old-backup.img");
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old image");
    file.close();
    const QString pipe = world().path("pipe-backup.img");
    // A named pipe stands at the target path; after Yes to overwrite, the backup must report that
    // it cannot create the file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const struct {
        QString target;
        platform::PromptResult overwrite;
        QString message;
    } cases[] = {
        {old, platform::PromptResult::No, "Overwrite existing file " + old + " ?"},
        {pipe, platform::PromptResult::Yes, "Cannot create file " + pipe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        prompts.clear();
        // No declines overwriting the old file; Yes on the pipe lets the backup go on until
        // creating the file fails.
        answers = {c.overwrite};
        startBackup(kCard, c.target);
        ASSERT_FALSE(promptTexts().isEmpty());
        EXPECT_EQ(promptTexts().last(), c.message);
        EXPECT_TRUE(FormScreen2->isVisible());
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old file still holds its old bytes after both attempts.
    EXPECT_EQ(file.readAll(), QByteArray("old image"));
    QFile::remove(old);
    QFile::remove(pipe);
}

}  // namespace
