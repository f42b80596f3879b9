// The session rules of the results window: unique names of found files, the end-of-scan
// message, the work folder that is never taken over when its name is already used, commands
// refused while an operation runs, and the clean-up of work folders of earlier runs.

#include "recovery/app/WorkFolder.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/StatusDialogModel.h"
#include "support/FileBytes.h"
#include "support/ResultsFixture.h"

#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace {

void writeSessionFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(data);
}

using testsupport::readFile;

QString withoutSlash(QString path) {
    if (path.endsWith('/'))
        path.chop(1);
    return path;
}

struct NamesCase {
    const char* name;
    std::vector<const char*> added;
    std::vector<const char*> expected;
};

const NamesCase kNamesCases[] = {
    {"DistinctNamesStay", {"Raw00001.JPG", "Raw00002.JPG"}, {"Raw00001.JPG", "Raw00002.JPG"}},
    {"RepeatsCountUp",
     {"Raw00001.JPG", "Raw00001.JPG", "Raw00001.JPG"},
     {"Raw00001.JPG", "Raw00001 (1).JPG", "Raw00001 (2).JPG"}},
    {"CaseIsIgnored",
     {"raw00001.jpg", "RAW00001.JPG", "Raw00001.Jpg"},
     {"raw00001.jpg", "RAW00001 (1).JPG", "Raw00001 (2).Jpg"}},
    {"TakenSuffixIsSkipped",
     {"Raw00001 (1).JPG", "Raw00001.JPG", "Raw00001.JPG"},
     {"Raw00001 (1).JPG", "Raw00001.JPG", "Raw00001 (2).JPG"}},
    {"NameWithoutExtension", {"Raw", "RAW"}, {"Raw", "RAW (1)"}},
    {"OnlyTheLastPointStartsTheExtension", {"a.b.TXT", "A.B.txt"}, {"a.b.TXT", "A.B (1).txt"}},
};

class UniqueNames : public Results, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(UniqueNames, AddFileMakesNamesUnique) {
    const NamesCase& c = GetParam();
    for (const char* name : c.added)
        MainForm->addFile(makeNamedFile(QString::fromUtf8(name)));
    ASSERT_EQ(MainForm->FoundFiles.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_EQ(MainForm->FoundFiles[i]->name, QString::fromUtf8(c.expected[i])) << i;
    EXPECT_EQ(statusPanel(1), QStringLiteral("Files found: %1").arg(c.expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Table, UniqueNames, ::testing::ValuesIn(kNamesCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A scan that finds nothing says so, unless the user cancelled it.
struct EmptyScanCase {
    const char* name;
    bool cancel;
    bool scanCompletedShown;
};

class EmptyScan : public Results, public ::testing::WithParamInterface<EmptyScanCase> {};

TEST_P(EmptyScan, ScanCompletedOnlyWhenNotCancelled) {
    const EmptyScanCase& c = GetParam();
    QTimer canceller;
    if (c.cancel) {
        canceller.setInterval(0);
        QObject::connect(&canceller, &QTimer::timeout, [] {
            if (StatusDialog->Visible() && StatusDialog->Title() == "Scanning...")
                StatusDialog->CancelBtnClick();
        });
        canceller.start();
    }
    recoverFromImage("LbSpeedButtonRecPhotos", makeRawImage("blank.img", 2048, {}));
    canceller.stop();

    EXPECT_TRUE(MainForm->FoundFiles.empty());
    EXPECT_EQ(prompted("Scan cancelled."), c.cancel) << promptTexts().join("\n").toStdString();
    EXPECT_EQ(prompted("Scan completed."), c.scanCompletedShown)
        << promptTexts().join("\n").toStdString();
    EXPECT_EQ(statusPanel(0), "Ready");
}

const EmptyScanCase kEmptyScanCases[] = {
    {"Finished", false, true},
    {"Cancelled", true, false},
};

INSTANTIATE_TEST_SUITE_P(Table, EmptyScan, ::testing::ValuesIn(kEmptyScanCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A name in the place of the work folder (here a link to a folder of someone else's files) is
// never written into and never cleaned up: the session makes the next free name its own.
TEST_F(Results, WorkFolderNameAlreadyTakenIsNeverUsedOrCleaned) {
    const QString victim = world().path("victim");
    QDir().mkpath(victim);
    writeSessionFile(victim + "/Raw00001.JPG", "precious");
    const QString work = withoutSlash(MainForm->TempPath);
    ASSERT_FALSE(work.isEmpty());
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(work).constData()),
              0);

    recoverFromImage("LbSpeedButtonRecPhotos", makeRawImage("two.img", 64, {0, 8}));
    EXPECT_FALSE(prompted("Cannot create directory")) << promptTexts().join("\n").toStdString();
    EXPECT_EQ(MainForm->FoundFiles.size(), 2u);
    const QString own = MainForm->TempPath;
    EXPECT_EQ(own, QFileInfo(work).path() + "/TXTMP1/");
    EXPECT_TRUE(QFileInfo::exists(own + MainForm->FoundFiles[0]->name));
    EXPECT_EQ(readFile(victim + "/Raw00001.JPG"), "precious");
    EXPECT_EQ(QDir(victim).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(statusPanel(0), "Ready");

    click("ButtonOpenDrive");  // Rescan
    EXPECT_TRUE(QFileInfo(work).isSymLink());
    EXPECT_EQ(readFile(victim + "/Raw00001.JPG"), "precious");
    EXPECT_TRUE(MainForm->FoundFiles.empty());
    EXPECT_FALSE(QFileInfo::exists(own));
}

TEST_F(Results, CommandsWaitWhileTheProgressWindowIsShown) {
    recoverFromImage("LbSpeedButtonRecPhotos", makeRawImage("two.img", 64, {0, 8}));
    ASSERT_EQ(MainForm->FoundFiles.size(), 2u);
    const QString work = MainForm->TempPath;
    ASSERT_TRUE(QFileInfo(work).isDir());

    StatusDialog->Show();
    MainForm->MenuRescanClick();
    MainForm->MenuViewThumbnailsClick();
    StatusDialog->Hide();
    EXPECT_TRUE(QFileInfo(work).isDir());
    EXPECT_EQ(MainForm->FoundFiles.size(), 2u);
    EXPECT_FALSE(MainForm->thumbnailMode());

    MainForm->MenuRescanClick();
    EXPECT_FALSE(QFileInfo::exists(work));
}

// Work folders left by earlier runs: each of this user's own folders that no live session holds
// is offered; on Yes only the regular files directly inside go, never what a link points to,
// and the folder goes when it is then empty.
TEST_F(Results, OldWorkFoldersAreCleanedWithoutFollowingLinks) {
    const QString base = workBase();
    ASSERT_FALSE(base.isEmpty());
    const QString victim = world().path("victim-old");
    QDir().mkpath(victim);
    writeSessionFile(victim + "/keep.jpg", "keep");

    const QString mixed = base + "TXTMP3";
    QDir().mkpath(mixed + "/sub");
    writeSessionFile(mixed + "/a.jpg", "a");
    writeSessionFile(mixed + "/sub/b.jpg", "b");
    ASSERT_EQ(::symlink(QFile::encodeName(victim + "/keep.jpg").constData(),
                        QFile::encodeName(mixed + "/link.jpg").constData()),
              0);
    const QString plain = base + "TXTMP4";
    QDir().mkpath(plain);
    writeSessionFile(plain + "/c.jpg", "c");
    writeSessionFile(plain + "/d.jpg", "d");
    const QString linked = base + "TXTMP5";
    ASSERT_EQ(
        ::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(linked).constData()), 0);

    // The live folder of a session that runs at the same time is not offered.
    const std::unique_ptr<TWorkFolder> live = TWorkFolder::Create(base);
    ASSERT_NE(live, nullptr);
    writeSessionFile(live->path() + "e.jpg", "e");

    prompts.clear();
    answer = [](const platform::PromptRequest& r) {
        return r.text.startsWith("There are unused temporary files") ? platform::PromptResult::Yes
                                                                     : platform::PromptResult::None;
    };
    {
        TMainForm next;  // the next start of the program
    }
    QStringList asked;
    for (const QString& text : promptTexts())
        if (text.startsWith("There are unused temporary files"))
            asked << text;
    ASSERT_EQ(asked.size(), 2) << asked.join("\n").toStdString();
    EXPECT_EQ(asked[1],
              "There are unused temporary files from an earlier Tembrix session  in your "
              "temp user folder ( " +
                  plain +
                  ") Delete them? (It is recommended to delete them to have enough free "
                  "space for this session)");
    EXPECT_TRUE(asked[0].contains(mixed + ")"));

    EXPECT_FALSE(QFileInfo::exists(plain));
    EXPECT_FALSE(QFileInfo::exists(mixed + "/a.jpg"));
    EXPECT_TRUE(QFileInfo(mixed + "/link.jpg").isSymLink());
    EXPECT_EQ(readFile(mixed + "/sub/b.jpg"), "b");
    EXPECT_EQ(readFile(victim + "/keep.jpg"), "keep");
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_EQ(readFile(live->path() + "e.jpg"), "e");
}

}  // namespace

// Closing the results window ends the session after the close event, not inside it (its
// clean-up lets the progress window run the message queue): when the close returns nothing is
// removed yet; then the work folder goes and the window closes.
TEST_F(Results, ClosingTheWindowEndsTheSessionAfterTheCloseEvent) {
    recoverFromImage("LbSpeedButtonRecPhotos", makeRawImage("two.img", 64, {0, 8}));
    ASSERT_EQ(MainForm->FoundFiles.size(), 2u);
    const QString work = MainForm->TempPath;
    ASSERT_TRUE(QFileInfo(work).isDir());
    ASSERT_TRUE(MainForm->isVisible());

    EXPECT_FALSE(MainForm->close());
    EXPECT_TRUE(QFileInfo(work).isDir());
    EXPECT_EQ(MainForm->FoundFiles.size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([] { return !MainForm->isVisible(); }, 60000));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(MainForm->FoundFiles.empty());
}
