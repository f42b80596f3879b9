// The file commands of the results window on a scanned card image: saving the selected files
// (replace question, refused destinations, failing and missing copies, links planted in the
// destination, a full work folder that cuts a copy short), renaming a found file, opening a
// copy with the desktop, help and the web site.

#include "platform/desktop/Shell.h"
#include "platform/qt/QtShellOpen.h"
#include "recovery/app/PreviewImage.h"
#include "recovery/app/ReportOpenFailure.h"
#include "recovery/app/aboutdlg.h"
#include "recovery/app/dirseldlg.h"
#include "recovery/app/propdlg.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/StatusDialogModel.h"
#include "support/BuildFixture.h"
#include "support/LoopDevice.h"
#include "support/ResultsFixture.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <array>
#include <deque>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Reads the whole file. A file that is missing or cannot be opened gives an empty array, the same
// as an empty file. Callers that need a real copy therefore check for emptiness before they
// compare.
QByteArray savedContents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates or truncates the file. It returns true only when the open succeeds and every byte is
// written. An empty array counts as written (0 == 0), which is how a marked copy is left as an
// empty file.
bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Answers the folder picker and the properties dialog in turn as they come up; a dialog with no
// answer left is cancelled.
class ModalAnswers {
public:
    using Answer = std::function<void(QDialog*)>;
    // A 5 ms timer polls the active modal widget. A modal dialog's exec() runs a nested event loop
    // that still fires timers, so each answer is given from inside the dialog's own loop while the
    // command that opened it is blocked.
    ModalAnswers() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // qobject_cast yields null when no modal widget is up or when it is not a QDialog.
            // Either case is ignored until a later tick.
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Only the folder picker and the properties; the progress window runs on its own.
            if (dialog == nullptr || !dialog->isVisible() ||
                (dialog->objectName() != "DirSelectDialog" &&
                 dialog->objectName() != "ItemPropertiesDialog"))
                return;
            // Counts every dialog the poll takes, including those rejected for lack of an answer.
            // The tests compare it with the number of pickers they expect: one for a plain save,
            // two when the first folder is refused.
            ++shown;
            // An empty queue rejects the dialog. This is how a command whose picker has no queued
            // answer is cancelled, as in the second Save of the byte-for-byte test.
            if (queue.empty()) {
                dialog->reject();
                return;
            }
            // The answer leaves the queue before it runs, so each one serves exactly one dialog.
            // An empty queue afterwards shows that the expected dialog really came up.
            Answer answer = std::move(queue.front());
            queue.pop_front();
            answer(dialog);
        });
        // Polling starts at construction and lasts as long as the fixture member does. Answers can
        // therefore be queued at any point before the command that opens the dialog.
        timer_.start(5);
    }
    // Answers in the order the dialogs will appear; the front one goes to the next dialog.
    std::deque<Answer> queue;
    int shown = 0;

private:
    // Declared last, so it is destroyed first. The lambda that captures this can then never run
    // against a queue that is already gone.
    QTimer timer_;
};

// The cast is unchecked, so this answer may only be queued where the folder picker, not the
// properties dialog, is the next dialog to come up.
ModalAnswers::Answer chooseFolder(const QString& folder) {
    return [folder](QDialog* d) {
        auto* picker = static_cast<TDirSelectDialog*>(d);
        picker->SelectFolder(folder);
        picker->accept();
    };
}

class SaveCommands : public Results {
protected:
    // Points the global dialog pointers at the fixture's own dialogs, so the main form's commands
    // show these ones. The destructor resets them to null, so no global outlives the members.
    SaveCommands() {
        DirSelectDialog = &picker_;
        ItemPropertiesDialog = &properties_;
    }
    ~SaveCommands() override {
        DirSelectDialog = nullptr;
        ItemPropertiesDialog = nullptr;
    }

    // Scans a card image of three photos (size and fill of each) and selects every found file.
    void scanPhotos(const std::array<std::pair<const char*, const char*>, 3>& pictures = {
                        {{"160x120", "gradient:red-blue"},
                         {"160x120", "pattern:checkerboard"},
                         {"160x120", "xc:orange"}}}) {
        // A non-empty result names a tool that was not found. GTEST_SKIP inside a helper returns
        // only from the helper, which is why every caller checks IsSkipped() afterwards.
        if (const QString tool = missingTool({"mkfs.fat", "mcopy", "convert"}); !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not installed";
        // The card is made once per build; each case scans a copy of it.
        QString recipe = QStringLiteral("FAT image of 2048 KiB with the photos");
        for (const auto& [size, fill] : pictures)
            recipe += QStringLiteral(" %1 %2").arg(size, fill);
        const testsupport::BuiltFixture built =
            testsupport::buildFixture("save-card", recipe, [&](const QString& dir) -> QString {
                QString log;
                QStringList photos;
                for (const auto& [size, fill] : pictures) {
                    // The index is taken before the append, so the photos are p0.jpg, p1.jpg and
                    // p2.jpg in table order. The full-work-folder test relies on p1.jpg being the
                    // second picture.
                    photos << dir + QStringLiteral("/p%1.jpg").arg(photos.size());
                    if (!runTool("convert", {"-size", size, fill, photos.last()}, &log))
                        return log;
                }
                // The three photos go into a 2048 KiB FAT image named card.img inside the build
                // folder.
                return makeFatImage(dir + "/card.img", 2048, photos, &log) ? QString() : log;
            });
        ASSERT_TRUE(built.error.isEmpty()) << built.error.toStdString();
        photoFolder = built.dir;
        image = world().path("save-card.img");
        // QFile::copy does not overwrite an existing file, so the copy left by an earlier run is
        // removed first.
        QFile::remove(image);
        ASSERT_TRUE(QFile::copy(built.file("card.img"), image));
        // The scanned copy gets owner read and write only, whatever permissions the built card
        // carries.
        ASSERT_TRUE(QFile::setPermissions(image, QFile::ReadOwner | QFile::WriteOwner));
        scanDevice(image);
    }

    // The answer callback reads replaceAnswer and skipAnswer when each prompt appears, not when it
    // is installed. A test can therefore set them after the scan, just before the command they
    // should answer. A prompt not matched here gets None.
    void scanDevice(const QString& medium) {
        answer = [this](const platform::PromptRequest& r) {
            if (r.text.startsWith("Does this media have a partition table?"))
                return platform::PromptResult::No;
            if (skipAnswer && r.text.contains(" cannot be saved. "))
                return *skipAnswer;
            return replaceAnswer && r.text.startsWith("This folder already contains")
                       ? *replaceAnswer
                       : platform::PromptResult::None;
        };
        recoverFromImage("LbSpeedButtonRecPhotos", medium);
        // Every test indexes found files 0 to 2. Anything other than three stops the case and
        // prints the scan's messages.
        ASSERT_EQ(MainForm->FoundFiles.size(), 3u) << promptTexts().join('\n').toStdString();
        // All three found files are selected, so Save acts on every one unless a test changes the
        // selection.
        MainForm->MenuSelectAllClick();
        // The scan's messages are set aside and then cleared. Later prompted() checks then see
        // only the messages of the command under test.
        scanPrompts = promptTexts();
        prompts.clear();
    }

    // TempPath ends with a separator (the session folder is compared as base + "TXTMP1/"), so the
    // name is appended directly.
    QString copyOf(std::size_t i) const {
        return MainForm->TempPath + MainForm->FoundFiles[i]->name;
    }
    QString name(std::size_t i) const { return MainForm->FoundFiles[i]->name; }
    // Anything left from an earlier run is removed, so each destination starts empty.
    QString freshFolder(const QString& leaf) {
        const QString folder = world().path(leaf);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return folder;
    }

    ModalAnswers modals;
    QStringList scanPrompts;  // the messages of the scan
    QString image;
    QString photoFolder;  // the folder of the photos on the card, p0.jpg and on
    // Unset: the replace question gets None.
    std::optional<platform::PromptResult> replaceAnswer;
    // The answer to "... cannot be saved. ... Skip this file ...?".
    std::optional<platform::PromptResult> skipAnswer;

private:
    TDirSelectDialog picker_;
    TItemPropertiesDialog properties_;
};

// Only one picker may appear and no message at all may be shown during a plain save.
TEST_F(SaveCommands, SavesTheSelectedCopiesByteForByte) {
    scanPhotos();
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString dest = freshFolder("dest-all");
    modals.queue.push_back(chooseFolder(dest));
    MainForm->MenuSaveClick();

    EXPECT_EQ(modals.shown, 1);
    EXPECT_TRUE(prompts.empty()) << promptTexts().join('\n').toStdString();
    for (std::size_t i = 0; i < 3; ++i) {
        const QByteArray copy = savedContents(copyOf(i));
        // Guards the comparison below. Two missing files would otherwise compare equal as two
        // empty arrays.
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_EQ(savedContents(dest + '/' + name(i)), copy) << name(i).toStdString();
    }
    // Nothing else is left in the folder (no temporary files of the copies).
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden).size(), 3);
    // The window is hidden once saving ends but keeps the title it was given.
    EXPECT_FALSE(StatusDialog->Visible());
    EXPECT_EQ(StatusDialog->Title(), "Saving...");
    // The bar's total counts all found files.
    std::int64_t total = 0;
    for (const auto& f : MainForm->FoundFiles)
        total += f->size;
    EXPECT_EQ(StatusDialog->ProgressMax, total);

    // Cancel in the folder picker saves nothing.
    const QString other = freshFolder("dest-cancel");
    // No answer is queued, so the picker is rejected and the folder made just before stays empty.
    MainForm->MenuSaveClick();
    EXPECT_TRUE(QDir(other).isEmpty());
}

struct ReplaceCase {
    const char* name;
    platform::PromptResult answer;
    // How many replace questions the answer should lead to.
    int questions;
    bool replaced;  // the existing second and third files were replaced
};

class ReplaceQuestion : public SaveCommands, public ::testing::WithParamInterface<ReplaceCase> {};

// Two of the three names are taken in the destination. All is asked once and covers the third
// file. Yes is asked for each taken name, so twice. With No the table expects one question, and
// both old files keep their contents.
TEST_P(ReplaceQuestion, AnswersDecideWhichExistingFilesAreReplaced) {
    const ReplaceCase& c = GetParam();
    scanPhotos();
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString dest = freshFolder(QStringLiteral("dest-replace-%1").arg(c.name));
    ASSERT_TRUE(writeFile(dest + '/' + name(1), "old second"));
    ASSERT_TRUE(writeFile(dest + '/' + name(2), "old third"));
    replaceAnswer = c.answer;
    modals.queue.push_back(chooseFolder(dest));
    MainForm->MenuSaveClick();

    EXPECT_EQ(promptTexts().filter("This folder already contains").size(), c.questions)
        << promptTexts().join('\n').toStdString();
    // The first question names the full path of the second file, the first one that is in the way.
    EXPECT_TRUE(prompted(QStringLiteral("This folder already contains a file called \"%1\"")
                             .arg(dest + '/' + name(1))));
    // The first file has no clash, so it is saved under every answer.
    EXPECT_EQ(savedContents(dest + '/' + name(0)), savedContents(copyOf(0)));
    EXPECT_EQ(savedContents(dest + '/' + name(1)), c.replaced ? savedContents(copyOf(1)) : "old second");
    EXPECT_EQ(savedContents(dest + '/' + name(2)), c.replaced ? savedContents(copyOf(2)) : "old third");
}

INSTANTIATE_TEST_SUITE_P(Answers, ReplaceQuestion,
                         ::testing::Values(ReplaceCase{"All", platform::PromptResult::All, 1, true},
                                           ReplaceCase{"Yes", platform::PromptResult::Yes, 2, true},
                                           ReplaceCase{"No", platform::PromptResult::No, 1, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// The first picker is answered with the session's work folder and the second with a normal folder.
// The refusal message must appear, the picker must come up again, and the work copy must stay
// byte-for-byte the same.
TEST_F(SaveCommands, TheWorkFolderIsRefusedAndAnotherFolderChosenAfterwardsSaves) {
    scanPhotos();
    if (HasFatalFailure() || IsSkipped())
        return;
    const QByteArray before = savedContents(copyOf(0));
    const QString dest = freshFolder("dest-after-work");
    modals.queue.push_back(chooseFolder(MainForm->TempPath));
    modals.queue.push_back(chooseFolder(dest));
    MainForm->MenuSaveClick();

    EXPECT_EQ(modals.shown, 2);
    EXPECT_TRUE(prompted("The folder ")) << promptTexts().join('\n').toStdString();
    EXPECT_EQ(savedContents(copyOf(0)), before);
    EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 3);
}

TEST_F(SaveCommands, TheImageBeingReadIsNeverReplaced) {
    scanPhotos();
    if (HasFatalFailure() || IsSkipped())
        return;
    // A found file named like the image, saved into the image's folder.
    MainForm->FoundFiles[0]->name = QFileInfo(image).fileName();
    // The work copy must end up under the new name, whether it is moved now or already sits there.
    ASSERT_TRUE(QFile::rename(MainForm->TempPath + "Raw00001.JPG", copyOf(0)) ||
                QFileInfo::exists(copyOf(0)));
    const QByteArray before = savedContents(image);
    // Saves into the image's own folder with replace set to All, so no question can be what stops
    // the overwrite. Only the refusal that names the media can.
    modals.queue.push_back(chooseFolder(QFileInfo(image).path()));
    replaceAnswer = platform::PromptResult::All;
    MainForm->MenuSaveClick();

    EXPECT_TRUE(prompted("Cannot save file " + image + ". That file is the media"))
        << promptTexts().join('\n').toStdString();
    EXPECT_EQ(savedContents(image), before);
}

// A card whose file system is mounted: a folder on it is refused with the warning, a folder
// elsewhere chosen after it saves. (An ext2 card: the running kernel may lack FAT.)
TEST_F(SaveCommands, AFolderOnTheScannedMediumIsRefused) {
    if (const QString tool = missingTool({"mke2fs", "convert", "mount"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    QString log;
    // {dir} in each command stands for the fixture's build folder, so the three coloured photos
    // land in photos.dir.
    const testsupport::BuiltFixture photos = testsupport::toolFixture(
        "medium-photos", {{"convert", "-size", "80x60", "xc:red", "{dir}/m0.jpg"},
                          {"convert", "-size", "80x60", "xc:green", "{dir}/m1.jpg"},
                          {"convert", "-size", "80x60", "xc:blue", "{dir}/m2.jpg"}});
    ASSERT_TRUE(photos.error.isEmpty()) << photos.error.toStdString();
    const QString src = photos.dir;
    const QString card = world().path("medium.img");
    QFile::remove(card);
    // -d fills the new ext2 file system from the photo folder, so the card holds three files to
    // find.
    ASSERT_TRUE(runTool("mke2fs", {"-q", "-F", "-t", "ext2", "-d", src, card, "2048"}, &log))
        << log.toStdString();
    testsupport::LoopDevice loop(card.toStdString());
    // When no loop device can be attached, the case is skipped with the reason the device gives.
    if (!loop.attached())
        GTEST_SKIP() << loop.skipReason();
    const QString mountPoint = freshFolder("medium-mnt");
    if (!runTool("mount", {QString::fromStdString(loop.path()), mountPoint}, &log))
        GTEST_SKIP() << "cannot mount: " << log.toStdString();
    // Declared after the loop device, so it is destroyed first. The file system is unmounted
    // before the device is released, even when an assertion ends the test early.
    struct Unmount {
        QString at;
        ~Unmount() { runTool("umount", {at}); }
    } unmount{mountPoint};
    // The files at the medium's root before saving. They are compared afterwards to show that
    // nothing was written beside them.
    const QStringList before = QDir(mountPoint).entryList(QDir::Files);

    // Scans the loop device itself, not the image file, so the scanned medium is the one that is
    // mounted.
    scanDevice(QString::fromStdString(loop.path()));
    if (HasFatalFailure())
        return;
    const QString dest = freshFolder("dest-after-medium");
    // The folder chosen on the medium is a subfolder. The warning names the mount point, and the
    // subfolder must stay empty.
    QDir().mkpath(mountPoint + "/sub");
    modals.queue.push_back(chooseFolder(mountPoint + "/sub"));
    modals.queue.push_back(chooseFolder(dest));
    MainForm->MenuSaveClick();

    EXPECT_TRUE(prompted("Drive " + mountPoint + " is not recommended for saving files"))
        << promptTexts().join('\n').toStdString();
    EXPECT_TRUE(QDir(mountPoint + "/sub").isEmpty());
    EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files), before);
    EXPECT_EQ(QDir(dest).entryList(QDir::Files).size(), 3);
}

// The second of three files has no whole copy: its copy is gone, or its recovery failed and
// left it marked. It is named with the reason; Yes skips it, All skips it and every later one
// without asking, No ends the run. The file it would have replaced stays as it was.
struct SkipCase {
    const char* name;
    // A marked file gets a failure text and an empty work copy. An unmarked one has its copy
    // deleted.
    bool marked;  // true: the recovery failed; false: the copy is gone
    platform::PromptResult answer;
    bool restSaved;
    // gtest prints the case name in its messages instead of the struct's bytes.
    friend void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }
};

class CopyMissing : public SaveCommands, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(CopyMissing, IsReportedAndSkippedOrEndsTheRunAsTheUserSays) {
    const SkipCase& c = GetParam();
    scanPhotos();
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString dest = freshFolder(QStringLiteral("dest-missing-%1").arg(c.name));
    // An existing file under the second name shows that a skipped file never replaces what is
    // there.
    ASSERT_TRUE(writeFile(dest + '/' + name(1), "old second"));
    if (c.marked) {
        MainForm->FoundFiles[1]->copyFailure = "No space left on device";
        ASSERT_TRUE(writeFile(copyOf(1), ""));
    } else {
        ASSERT_TRUE(QFile::remove(copyOf(1)));
    }
    // Replace is set to All so the existing second file raises no question that could end the run
    // in place of the skip answer.
    replaceAnswer = platform::PromptResult::All;
    skipAnswer = c.answer;
    modals.queue.push_back(chooseFolder(dest));
    MainForm->MenuSaveClick();

    const QString reason = c.marked ? "It was not recovered: No space left on device"
                                    : "Its copy in the work folder is missing.";
    // Exactly one skip question comes, whatever the answer, because only the second file lacks a
    // whole copy.
    EXPECT_EQ(promptTexts().filter(" cannot be saved. ").size(), 1)
        << promptTexts().join('\n').toStdString();
    EXPECT_TRUE(prompted(name(1) + " cannot be saved. " + reason))
        << promptTexts().join('\n').toStdString();
    EXPECT_EQ(savedContents(dest + '/' + name(0)), savedContents(copyOf(0)));
    EXPECT_EQ(savedContents(dest + '/' + name(1)), "old second");
    // When the run goes on, the third file is saved and a closing summary lists the one skipped
    // name. When No ends it, the third file is never written.
    if (c.restSaved) {
        EXPECT_EQ(savedContents(dest + '/' + name(2)), savedContents(copyOf(2)));
        EXPECT_TRUE(prompted("1 files were not saved:\n" + name(1)))
            << promptTexts().join('\n').toStdString();
    } else {
        EXPECT_FALSE(QFileInfo::exists(dest + '/' + name(2)));
    }
    // Worked count: going on leaves the first file, the old second and the third (3). Stopping
    // leaves the first and the old second (2). Hidden is included, so no temporary file may
    // remain.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden).size(), c.restSaved ? 3 : 2);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CopyMissing,
    ::testing::Values(SkipCase{"GoneSkip", false, platform::PromptResult::Yes, true},
                      SkipCase{"GoneSkipAll", false, platform::PromptResult::All, true},
                      SkipCase{"GoneStop", false, platform::PromptResult::No, false},
                      SkipCase{"FailedSkip", true, platform::PromptResult::Yes, true},
                      SkipCase{"FailedStop", true, platform::PromptResult::No, false}),
    [](const auto& p) { return std::string(p.param.name); });

// Links planted in the destination under the name of a found file: the name is taken, so the
// replace question comes; a Yes replaces the link itself, and whatever it points to, in or out
// of the folder, is never written.
enum class LinkTo { Nowhere, File, Folder };
struct LinkCase {
    const char* name;
    LinkTo to;
    platform::PromptResult answer;
    // gtest prints the case name instead of the struct's bytes.
    friend void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }
};

class PlantedLink : public SaveCommands, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLink, IsReplacedItselfAndWhatItPointsToStaysAsItWas) {
    const LinkCase& c = GetParam();
    scanPhotos();
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString dest = freshFolder(QStringLiteral("dest-link-%1").arg(c.name));
    const QString outside = world().path(QStringLiteral("outside-%1").arg(c.name));
    // Clears whatever an earlier run left at the target, whether a file or a folder, before the
    // kind this case needs is made.
    QFile::remove(outside);
    QDir(outside).removeRecursively();
    if (c.to == LinkTo::File) {
        ASSERT_TRUE(writeFile(outside, "precious"));
    }
    if (c.to == LinkTo::Folder) {
        ASSERT_TRUE(QDir().mkpath(outside));
    }
    const QString planted = dest + '/' + name(0);
    // The link takes the first found file's name, so the first save already meets a taken name.
    ASSERT_TRUE(QFile::link(outside, planted));
    replaceAnswer = c.answer;
    modals.queue.push_back(chooseFolder(dest));
    MainForm->MenuSaveClick();

    EXPECT_TRUE(
        prompted(QStringLiteral("This folder already contains a file called \"%1\"").arg(planted)))
        << promptTexts().join('\n').toStdString();
    switch (c.to) {
        case LinkTo::Nowhere:
            // The link points nowhere. Writing through it would create the target.
            EXPECT_FALSE(QFileInfo::exists(outside)) << "created through the link";
            break;
        case LinkTo::File:
            EXPECT_EQ(savedContents(outside), "precious");
            break;
        case LinkTo::Folder:
            EXPECT_TRUE(QDir(outside).isEmpty());
            break;
    }
    // Yes and All replace the link; only No keeps it.
    const bool replaced = c.answer != platform::PromptResult::No;
    EXPECT_EQ(QFileInfo(planted).isSymLink(), !replaced);
    if (replaced) {
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(savedContents(dest + '/' + name(i)), savedContents(copyOf(i))) << name(i).toStdString();
    }
    // Nothing but the saved names: no temporary file is left behind.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
              replaced ? 3 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, PlantedLink,
    ::testing::Values(LinkCase{"Nowhere", LinkTo::Nowhere, platform::PromptResult::Yes},
                      LinkCase{"File", LinkTo::File, platform::PromptResult::Yes},
                      LinkCase{"FileAll", LinkTo::File, platform::PromptResult::All},
                      LinkCase{"FileNo", LinkTo::File, platform::PromptResult::No},
                      LinkCase{"Folder", LinkTo::Folder, platform::PromptResult::Yes}),
    [](const auto& p) { return std::string(p.param.name); });

// A work folder that fills up during the recovery: the copy it cuts short keeps the photo's
// start and is listed and saved as it is; the copy after it, of which nothing was written, is
// named when saving and skipped. The first report is shown when it happens, the rest together.
TEST_F(SaveCommands, AFullWorkFolderKeepsTheStartOfTheCutCopyAndSavesIt) {
    // Mounting a tmpfs needs root, so other users skip the case.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    // The work folders' base becomes a 16 KiB tmpfs. The session's copies then run out of space
    // during the scan.
    const QString base = workBase();
    ASSERT_FALSE(base.isEmpty());
    QString log;
    if (!runTool("mount", {"-t", "tmpfs", "-o", "size=16k,mode=0700", "tmpfs", base}, &log))
        GTEST_SKIP() << "cannot mount: " << log.toStdString();
    // doneSession runs before the unmount, so the session ends while its work folder is still
    // mounted. The null check covers a main form that is already gone.
    struct Unmount {
        QString at;
        ~Unmount() {
            if (MainForm != nullptr)
                MainForm->doneSession();
            runTool("umount", {at});
        }
    } unmount{base};
    // A tiny photo that fits, then two that do not (noise compresses badly; the last found
    // file runs to the end of the card).
    scanPhotos({{{"16x16", "xc:orange"}, {"300x300", "plasma:"}, {"300x300", "plasma:"}}});
    if (HasFatalFailure() || IsSkipped())
        return;

    const QByteArray photo = savedContents(photoFolder + "/p1.jpg");
    // The second photo must be larger than the 16 KiB file system, or no copy would be cut short.
    ASSERT_GT(photo.size(), 16 * 1024);
    // The second found file is the one the full folder cuts short.
    const TCustomFile& cut = *MainForm->FoundFiles[1];
    EXPECT_TRUE(MainForm->FoundFiles[0]->copyFailure.isEmpty())
        << MainForm->FoundFiles[0]->copyFailure.toStdString();
    EXPECT_TRUE(cut.copyFailure.isEmpty()) << cut.copyFailure.toStdString();
    // A cut copy keeps no failure mark. Its size shrinks to the bytes written, and those bytes
    // equal the photo's start.
    ASSERT_GT(cut.size, 0);
    ASSERT_LT(cut.size, photo.size());
    EXPECT_EQ(savedContents(copyOf(1)), photo.left(cut.size));
    // The third file got no bytes at all. It is marked and has no work copy, yet it stays listed.
    EXPECT_FALSE(MainForm->FoundFiles[2]->copyFailure.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(copyOf(2)));
    EXPECT_EQ(listView()->model()->rowCount(), 3);

    // Exactly one report appears during the scan, for the cut file. It ends with the number of
    // bytes kept, for example "only its first 12000 bytes were written" when the cut size is
    // 12000.
    const QStringList first = scanPrompts.filter("Could not write to destination file");
    ASSERT_EQ(first.size(), 1) << scanPrompts.join('\n').toStdString();
    EXPECT_TRUE(first[0].contains(name(1))) << first[0].toStdString();
    EXPECT_TRUE(first[0].endsWith(
        QStringLiteral("The copy is cut short: only its first %1 bytes were written. They are "
                       "kept and can be saved.")
            .arg(cut.size)))
        << first[0].toStdString();
    EXPECT_EQ(scanPrompts.filter("1 more files could not be copied into the work folder").size(), 1)
        << scanPrompts.join('\n').toStdString();
    // Exactly two scan messages mention "could not": the report shown when the cut happened and
    // the summary of the remaining failures.
    EXPECT_EQ(scanPrompts.filter("could not", Qt::CaseInsensitive).size(), 2)
        << scanPrompts.join('\n').toStdString();

    const QString dest = freshFolder("dest-after-full");
    // All skips the marked third file and every later one without asking again.
    skipAnswer = platform::PromptResult::All;
    modals.queue.push_back(chooseFolder(dest));
    MainForm->MenuSaveClick();

    QStringList saved = QDir(dest).entryList(QDir::Files | QDir::Hidden);
    saved.sort();
    QStringList expected{name(0), name(1)};
    expected.sort();
    // Only the two files with copies reach the destination. Hidden is included, so no temporary
    // file is left.
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(savedContents(dest + '/' + name(0)), savedContents(copyOf(0)));
    EXPECT_EQ(savedContents(dest + '/' + name(1)), photo.left(cut.size));
    // The third file is named once as not recovered and again in the closing summary.
    EXPECT_EQ(promptTexts().filter(" cannot be saved. It was not recovered: ").size(), 1)
        << promptTexts().join('\n').toStdString();
    EXPECT_TRUE(prompted("1 files were not saved:\n" + name(2)))
        << promptTexts().join('\n').toStdString();
}

TEST_F(SaveCommands, AFullDestinationIsReportedAndLeavesTheTargetIntact) {
    // Mounting a tmpfs needs root, so other users skip the case.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    scanPhotos();
    if (HasFatalFailure() || IsSkipped())
        return;
    const QString dest = freshFolder("dest-full");
    QString log;
    // A 64 KiB tmpfs over the destination is too small for the 256 KiB work copy written below.
    if (!runTool("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", dest}, &log))
        GTEST_SKIP() << "cannot mount: " << log.toStdString();
    struct Unmount {
        QString at;
        ~Unmount() { runTool("umount", {at}); }
    } unmount{dest};
    // A big work copy; the found file claims a small size, so only the copy itself fails.
    ASSERT_TRUE(writeFile(copyOf(0), QByteArray(256 * 1024, 'x')));
    // The found file claims 1 byte.
    MainForm->FoundFiles[0]->size = 1;
    // A file that would be replaced shows that a failed copy leaves the existing file intact.
    ASSERT_TRUE(writeFile(dest + '/' + name(0), "old first"));
    replaceAnswer = platform::PromptResult::All;
    modals.queue.push_back(chooseFolder(dest));
    MainForm->MenuSaveClick();

    // The failure message names the full destination path.
    EXPECT_TRUE(prompted("Cannot save file " + dest + '/' + name(0) + ". "))
        << promptTexts().join('\n').toStdString();
    EXPECT_EQ(savedContents(dest + '/' + name(0)), "old first");
    // Only the old file remains, under its own name. Hidden is included, so no partial temporary
    // copy is left.
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{name(0)});
}

TEST_F(SaveCommands, PropertiesRenameTheWorkCopyAndRefuseBadOrTakenNames) {
    scanPhotos();
    if (HasFatalFailure() || IsSkipped())
        return;
    // A file in the work folder that belongs to no found file. Renaming onto it must be refused
    // and it must not be overwritten.
    ASSERT_TRUE(writeFile(MainForm->TempPath + "stray.jpg", "not a found file"));
    // A link in the work folder that points nowhere.
    const QString outside = world().path("outside-rename.jpg");
    QFile::remove(outside);
    // The target is removed first, so the link points nowhere. A rename through it would create
    // the target.
    ASSERT_TRUE(QFile::link(outside, MainForm->TempPath + "linked.jpg"));
    const QString first = name(0);
    const QByteArray firstCopy = savedContents(copyOf(0));
    struct Case {
        QString newName;
        bool accepted;
    };
    // The cases run in order and only the last is accepted, so every refused case starts from the
    // original name.
    const Case cases[] = {
        {"a/b.jpg", false},         {"..", false}, {"", false},
        {name(1).toLower(), false},  // another found file's name, in another case
        {"stray.jpg", false},        // a file of the work folder
        {"linked.jpg", false},       // a link of the work folder
        {"holiday.jpg", true},
    };
    // Properties act on the first row, selected in a focused list.
    listView()->selectionModel()->clearSelection();
    listView()->selectionModel()->select(listView()->model()->index(0, 0),
                                         QItemSelectionModel::Select);
    listView()->setFocus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newName.toStdString());
        prompts.clear();
        const QString was = name(0);
        // c is captured by reference. This is valid because the command runs the dialog to its end
        // within this iteration.
        modals.queue.push_back([&](QDialog* d) {
            d->findChild<QLineEdit*>("EditName")->setText(c.newName);
            // The size is beyond 32 bits, so the accepted case shows that the size is kept in
            // full.
            d->findChild<QLineEdit*>("EditSize")->setText("5000000000");
            d->findChild<QLineEdit*>("EditRawSec")->setText("77");
            d->accept();
        });
        MainForm->MenuPropertiesClick();
        // An empty queue shows that the properties dialog came up and took this answer.
        ASSERT_TRUE(modals.queue.empty()) << "the properties were not shown";
        if (c.accepted) {
            EXPECT_TRUE(prompts.empty()) << promptTexts().join('\n').toStdString();
            EXPECT_EQ(name(0), c.newName);
            // The name, size and raw sector are edited together. A refused name must leave the
            // size unchanged too, so the whole edit is refused.
            EXPECT_EQ(MainForm->FoundFiles[0]->size, 5000000000);
            EXPECT_EQ(savedContents(MainForm->TempPath + c.newName), firstCopy);
            EXPECT_FALSE(QFileInfo::exists(MainForm->TempPath + first));
            // The upper-cased new name must be in the name index, so later renames see it as
            // taken.
            EXPECT_NE(MainForm->FoundNames.FindKey(c.newName.toUpper().toStdString()), nullptr);
            EXPECT_EQ(listedNames().at(0), c.newName);
        } else {
            EXPECT_TRUE(prompted("Cannot rename ")) << promptTexts().join('\n').toStdString();
            EXPECT_EQ(name(0), was);
            EXPECT_NE(MainForm->FoundFiles[0]->size, 5000000000);
            EXPECT_EQ(savedContents(copyOf(0)), firstCopy);
        }
    }
    // Neither the stray file nor the link's target may be touched by any rename attempt.
    EXPECT_EQ(savedContents(MainForm->TempPath + "stray.jpg"), "not a found file");
    EXPECT_FALSE(QFileInfo::exists(outside)) << "created through the link";
}

TEST_F(SaveCommands, OpenHandsOnlyHarmlessCopiesToTheDesktop) {
    scanPhotos();
    if (HasFatalFailure() || IsSkipped())
        return;
    QStringList opened;
    // Records each file handed to the desktop instead of opening it.
    const platform::OpenFileHandler previous =
        platform::setOpenFileHandler([&](const QString& file, const QString&, const QString&, int) {
            opened << file;
            return true;
        });
    // Puts back the previous handler when the test ends, even if an assertion returns early.
    struct Restore {
        platform::OpenFileHandler h;
        ~Restore() { platform::setOpenFileHandler(std::move(h)); }
    } restore{previous};

    struct Case {
        const char* name;
        QByteArray content;  // empty: the carved photo as it is
        bool opens;
    };
    // The first case opens. The rest are refused with a warning: program.jpg and notes.txt because
    // of their contents (the script starts with "#!"), the .desktop and .exe names despite
    // carrying the photo's bytes.
    const Case cases[] = {
        {"Raw00001.JPG", {}, true},
        {"program.jpg",
         QByteArray("\x7f"
                    "ELF\x02\x01\x01",
                    7) +
             QByteArray(120, '\0'),
         false},
        {"notes.txt", "#!/bin/sh\nrm -rf ~\n", false},
        {"launcher.desktop", {}, false},
        {"setup.exe", {}, false},
    };
    listView()->selectionModel()->clearSelection();
    listView()->selectionModel()->select(listView()->model()->index(0, 0),
                                         QItemSelectionModel::Select);
    const QByteArray photo = savedContents(copyOf(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        prompts.clear();
        // The copy under the previous case's name is removed, so only the current name exists in
        // the work folder.
        QFile::remove(copyOf(0));
        MainForm->FoundFiles[0]->name = c.name;
        // An empty content means the carved photo itself is written.
        ASSERT_TRUE(writeFile(copyOf(0), c.content.isEmpty() ? photo : c.content));
        MainForm->MenuOpenClick();
        if (c.opens) {
            EXPECT_EQ(opened, QStringList{copyOf(0)});
            EXPECT_TRUE(prompts.empty());
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_TRUE(prompted(QString::fromLatin1(c.name) + " could run as a program"))
                << promptTexts().join('\n').toStdString();
        }
    }

    // No application takes the photo: the user is told, not left waiting.
    prompts.clear();
    QFile::remove(copyOf(0));
    MainForm->FoundFiles[0]->name = "Raw00001.JPG";
    ASSERT_TRUE(writeFile(copyOf(0), photo));
    // A handler that reports failure stands for a desktop with no application for the photo.
    platform::setOpenFileHandler(
        [](const QString&, const QString&, const QString&, int) { return false; });
    MainForm->MenuOpenClick();
    EXPECT_TRUE(prompted("No application is set up to open " + copyOf(0)))
        << promptTexts().join('\n').toStdString();
}

// Open, the web-site command and the About box's link, when the desktop has no application or
// browser for them: refused at once, or started by xdg-open that then fails.
TEST_F(SaveCommands, OpenersThatFindNoApplicationSaySo) {
    const QString web = "https://www.tembrix.example/";
    const QString noBrowser = "No web browser is set up to open " + web;
    TAboutDialog about;
    // The about box's link opens the address in this label.
    about.findChild<QLabel*>("LabelWebsite")->setText(web);

    {
        // A URL handler that fails makes both the web-site command and the about box's link report
        // that no browser is set up.
        const platform::OpenUrlHandler previous =
            platform::setOpenUrlHandler([](const QUrl&) { return false; });
        MainForm->MenuWebSiteClick();
        EXPECT_TRUE(prompted(noBrowser)) << promptTexts().join('\n').toStdString();
        prompts.clear();
        about.WebLabelClick();
        EXPECT_TRUE(prompted(noBrowser)) << promptTexts().join('\n').toStdString();
        // The handler in force before this block is put back.
        platform::setOpenUrlHandler(previous);
    }

    // The desktop's own opener: an xdg-open that finds nothing (exit code 3).
    prompts.clear();
    // A fake xdg-open that exits with 3 is put first on PATH. The desktop's own opener then runs
    // it and sees it fail.
    const QString bin = world().path("fake-bin");
    QDir().mkpath(bin);
    QFile script(bin + "/xdg-open");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 3\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ":" + path);
    // Empty handlers clear the test hooks, so the Qt shell handlers installed below do the
    // opening.
    const platform::OpenFileHandler previousFile = platform::setOpenFileHandler({});
    const platform::OpenUrlHandler previousUrl = platform::setOpenUrlHandler({});
    {
        // Qt shell handlers report failures through ReportOpenFailure for as long as this scope
        // lasts.
        ScopedQtShellOpenHandlers desktop(ReportOpenFailure);
        about.WebLabelClick();
        const QString file = world().path("found.jpg");
        ASSERT_TRUE(writeFile(file, "photo"));
        // Opening reports success at once, because the failure is only known after the started
        // opener exits.
        EXPECT_EQ(platform::openWithDefaultApplication(file, {}, {}, 1), platform::kShellSuccess);
        // Waits for every opener process that is a child of the application object. processEvents
        // then delivers their finished signals, so the failure messages appear before the checks.
        for (QProcess* opener : QCoreApplication::instance()->findChildren<QProcess*>())
            opener->waitForFinished();
        QCoreApplication::processEvents();
        EXPECT_TRUE(prompted(noBrowser)) << promptTexts().join('\n').toStdString();
        EXPECT_TRUE(prompted("No application is set up to open " + file))
            << promptTexts().join('\n').toStdString();
    }
    // The handlers in force before the test and the original PATH are put back.
    platform::setOpenFileHandler(previousFile);
    platform::setOpenUrlHandler(previousUrl);
    qputenv("PATH", path);
}

TEST_F(SaveCommands, HelpAndWebSiteGoThroughTheShellAndOnlyWebAddressesAreOpened) {
    QStringList files;
    QList<QUrl> urls;
    const platform::OpenFileHandler previousFile =
        platform::setOpenFileHandler([&](const QString& file, const QString&, const QString&, int) {
            files << file;
            return true;
        });
    const platform::OpenUrlHandler previousUrl = platform::setOpenUrlHandler([&](const QUrl& u) {
        urls << u;
        return true;
    });

    // Help contents opens the English help index under the build folder through the file handler,
    // with no message.
    MainForm->MenuHelpContentsClick();
    EXPECT_EQ(files, QStringList{TEMBRIX_BINARY_DIR "/bin/help/English/index.htm"});
    EXPECT_TRUE(prompts.empty()) << promptTexts().join('\n').toStdString();

    MainForm->MenuWebSiteClick();
    ASSERT_EQ(urls.size(), 1);
    // The web-site command hands one https address to the URL handler.
    EXPECT_EQ(urls.first().scheme(), "https");

    const struct {
        const char* address;
        bool opened;
    } addresses[] = {{"http://example.test/x", true}, {"file:///etc/passwd", false},
                     {"javascript:alert(1)", false},  {"https://", false},
                     {"/usr/bin/xterm", false},       {"ftp://example.test/", false}};
    for (const auto& a : addresses) {
        urls.clear();
        EXPECT_EQ(platform::openWebAddress(a.address), a.opened) << a.address;
        EXPECT_EQ(urls.size(), a.opened ? 1 : 0) << a.address;
    }

    // A failing file handler makes Help report the path it could not open.
    platform::setOpenFileHandler(
        [](const QString&, const QString&, const QString&, int) { return false; });
    MainForm->MenuHelpContentsClick();
    EXPECT_TRUE(prompted("Error opening " TEMBRIX_BINARY_DIR "/bin/help/English/index.htm"))
        << promptTexts().join('\n').toStdString();
    platform::setOpenFileHandler(previousFile);
    platform::setOpenUrlHandler(previousUrl);
}

// A session without a work folder of its own: the per-user base is a link or another user's,
// or the name the session expected was taken after the start by another session. Save, Rename,
// Open and the preview act on this session's own copies only; a decoy of the same name in the
// current folder and the other session's copies are never read, renamed or written.
enum class WorkBaseFault { BaseIsALink, BaseOfAnotherUser, NameTakenAfterStart };
enum class FileCommand { Save, Rename, Open, Preview };

struct OwnFolderCase {
    WorkBaseFault fault;
    FileCommand command;
};

// The arrays are indexed by enum value, so they must keep the enums' order. BaseIsALink with Save
// gives "BaseIsALinkSave".
std::string ownFolderCaseText(const OwnFolderCase& c) {
    static const char* const kFaults[] = {"BaseIsALink", "BaseOfAnotherUser",
                                          "NameTakenAfterStart"};
    static const char* const kCommands[] = {"Save", "Rename", "Open", "Preview"};
    return std::string(kFaults[static_cast<int>(c.fault)]) + kCommands[static_cast<int>(c.command)];
}

// gtest prints the case by its name.
void PrintTo(const OwnFolderCase& c, std::ostream* os) {
    *os << ownFolderCaseText(c);
}

class OwnWorkFolder : public SaveCommands, public ::testing::WithParamInterface<OwnFolderCase> {};

TEST_P(OwnWorkFolder, NothingOutsideTheSessionsOwnFolderIsTouched) {
    const OwnFolderCase& c = GetParam();
    // Handing the folder to another user needs root, so other users skip this fault.
    if (c.fault == WorkBaseFault::BaseOfAnotherUser && ::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the folder to another user";
    if (const QString tool = missingTool({"convert"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    const QString base = workBase();
    ASSERT_FALSE(base.isEmpty());
    // workBase() ends with a separator. Without it, the path names the base folder itself for
    // removal, linking and chown.
    const QString baseNoSlash = base.chopped(1);

    // The current folder holds a decoy named like the found files; a decoy is a small picture
    // of its own size, so that a preview of it would show.
    const QString cwd = freshFolder("cwd");
    const QString previous = QDir::currentPath();
    // The current folder is switched to one holding decoys. A command that used a bare file name
    // would reach a decoy instead of the session's copy.
    QDir::setCurrent(cwd);
    const QString elsewhere = freshFolder("elsewhere");
    // The session folder this session expected. The third fault checks that TempPath already names
    // it before the folder exists.
    const QString other = base + "TXTMP0";
    const testsupport::BuiltFixture decoyPicture = testsupport::toolFixture(
        "decoy", {{"convert", "-size", "33x17", "xc:green", "{dir}/decoy.jpg"}});
    ASSERT_TRUE(decoyPicture.error.isEmpty()) << decoyPicture.error.toStdString();
    const QByteArray decoy = savedContents(decoyPicture.file("decoy.jpg"));
    QStringList names;
    // Zero-padded to five digits, so i = 1 gives Raw00001.JPG. These are the names the scan is
    // expected to give.
    for (int i = 1; i <= 3; ++i)
        names << QStringLiteral("Raw%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
    for (const QString& n : names)
        ASSERT_TRUE(writeFile(cwd + '/' + n, decoy));

    // Restores the current folder, removes a link planted as the base and gives the base back to
    // the current user. This happens at the end of the test whatever the outcome.
    struct Restore {
        QString previous, base;
        ~Restore() {
            QDir::setCurrent(previous);
            QFileInfo info(base);
            if (info.isSymLink())
                QFile::remove(base);
            ::chown(QFile::encodeName(base).constData(), ::geteuid(), ::getegid());
        }
    } restore{previous, baseNoSlash};
    switch (c.fault) {
        case WorkBaseFault::BaseIsALink:
            ASSERT_TRUE(QDir(baseNoSlash).removeRecursively());
            ASSERT_TRUE(QFile::link(elsewhere, baseNoSlash));
            break;
        case WorkBaseFault::BaseOfAnotherUser:
            ASSERT_EQ(::chown(QFile::encodeName(baseNoSlash).constData(), 65534, 65534), 0);
            break;
        case WorkBaseFault::NameTakenAfterStart:
            // Another session made the expected folder and its copies after this one started.
            ASSERT_EQ(MainForm->TempPath, other + '/');
            ASSERT_TRUE(QDir().mkpath(other));
            for (const QString& n : names)
                ASSERT_TRUE(writeFile(other + '/' + n, decoy));
            break;
    }
    // Only when another session took the expected name does this session still get a folder of its
    // own.
    const bool ownFolder = c.fault == WorkBaseFault::NameTakenAfterStart;

    scanPhotos();
    if (HasFatalFailure() || IsSkipped())
        return;
    ASSERT_TRUE(names.contains(name(0)));
    if (ownFolder) {
        // The session moved on to the next name, and its copy is its own photo, not the other
        // session's decoy.
        EXPECT_EQ(MainForm->TempPath, base + "TXTMP1/");
        ASSERT_NE(savedContents(copyOf(0)), decoy);
    } else {
        // The message names the folder and the cause.
        ASSERT_EQ(scanPrompts.filter("Cannot create directory ").size(), 1)
            << scanPrompts.join('\n').toStdString();
        EXPECT_EQ(
            scanPrompts.filter("Cannot create directory ").first(),
            "Cannot create directory " + base + ". " +
                (c.fault == WorkBaseFault::BaseIsALink ? "The folder is a symbolic link."
                                                       : "The folder belongs to another user."));
    }
    // The session's folder, whatever it turned out to be; the commands below are checked against
    // it.
    const QString own = MainForm->TempPath;
    listView()->selectionModel()->clearSelection();
    listView()->selectionModel()->select(listView()->model()->index(0, 0),
                                         QItemSelectionModel::Select);
    listView()->setFocus();
    prompts.clear();

    switch (c.command) {
        case FileCommand::Save: {
            const QString dest = freshFolder("dest-own");
            modals.queue.push_back(chooseFolder(dest));
            MainForm->MenuSaveClick();
            if (ownFolder) {
                EXPECT_EQ(savedContents(dest + '/' + name(0)), savedContents(own + name(0)));
            } else {
                // Without a folder of its own nothing is saved, and the failure names the file.
                EXPECT_TRUE(QDir(dest).isEmpty());
                EXPECT_TRUE(prompted("Cannot save file "))
                    << promptTexts().join('\n').toStdString();
            }
            break;
        }
        case FileCommand::Rename:
            modals.queue.push_back([](QDialog* d) {
                d->findChild<QLineEdit*>("EditName")->setText("renamed.jpg");
                d->accept();
            });
            MainForm->MenuPropertiesClick();
            // The list takes the new name in every case. A file is renamed on disk only inside the
            // session's own folder.
            EXPECT_EQ(name(0), "renamed.jpg");
            EXPECT_EQ(QFileInfo::exists(own + "renamed.jpg"), ownFolder);
            break;
        case FileCommand::Open: {
            QStringList opened;
            const platform::OpenFileHandler was = platform::setOpenFileHandler(
                [&](const QString& file, const QString&, const QString&, int) {
                    opened << file;
                    return true;
                });
            MainForm->MenuOpenClick();
            platform::setOpenFileHandler(was);
            // Only a copy in the session's own folder is handed to the desktop; otherwise nothing
            // is opened.
            EXPECT_EQ(opened, ownFolder ? QStringList{own + name(0)} : QStringList{});
            break;
        }
        case FileCommand::Preview: {
            MainForm->viewFile(MainForm->FoundFiles[0].get());
            const QImage& shown = MainForm->findChild<TPreviewImage*>("Image2")->picture();
            // The decoy's 33x17 size must never appear. With its own folder, the preview shows the
            // first default photo at 160x120.
            EXPECT_NE(shown.size(), QSize(33, 17));
            if (ownFolder) {
                EXPECT_EQ(shown.size(), QSize(160, 120));
            }
            break;
        }
    }

    // The decoys, the other session's copies and the link's target stay as they were.
    EXPECT_EQ(QDir(cwd).entryList(QDir::Files | QDir::Hidden), names);
    for (const QString& n : names)
        EXPECT_EQ(savedContents(cwd + '/' + n), decoy) << n.toStdString();
    // The link's target stays empty, so nothing was written through the link.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    if (ownFolder) {
        EXPECT_EQ(QDir(other).entryList(QDir::Files | QDir::Hidden), names);
        for (const QString& n : names)
            EXPECT_EQ(savedContents(other + '/' + n), decoy) << n.toStdString();
    }
}

// Every fault is paired with every command, giving 3 × 4 = 12 cases.
std::vector<OwnFolderCase> ownFolderCases() {
    std::vector<OwnFolderCase> cases;
    for (WorkBaseFault fault : {WorkBaseFault::BaseIsALink, WorkBaseFault::BaseOfAnotherUser,
                                WorkBaseFault::NameTakenAfterStart})
        for (FileCommand command :
             {FileCommand::Save, FileCommand::Rename, FileCommand::Open, FileCommand::Preview})
            cases.push_back({fault, command});
    return cases;
}

// Names each case, like BaseOfAnotherUserPreview, with the same text PrintTo shows.
std::string ownFolderCaseName(const ::testing::TestParamInfo<OwnFolderCase>& p) {
    return ownFolderCaseText(p.param);
}

INSTANTIATE_TEST_SUITE_P(FaultsAndCommands, OwnWorkFolder, ::testing::ValuesIn(ownFolderCases()),
                         ownFolderCaseName);

}  // namespace
