// The action page: the four actions that lead to the device page, and the wiping program.

#include "platform/base/ProgramPaths.h"
#include "platform/desktop/IniRegistry.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironment.h"
#include "support/WizardFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>
#include <csignal>

namespace {

struct ActionCase {
    const char* button;
    int action;
};

// Each action button, paired with the Action value the page must keep after that button is
// clicked.
const ActionCase kActions[] = {
    {"LbSpeedButtonRecPhotos", RecoverPhotos},
    {"LbSpeedButtonRecVideos", RecoverVideos},
    {"LbSpeedButtonRecFiles", RecoverFiles},
    {"LbSpeedButtonBackupMedia", BackupDevice},
};

TEST_F(Wizard, EachActionIsKeptAndLeadsToTheDevicePage) {
    for (const ActionCase& c : kActions) {
        // Each click starts from the action page shown and the device page hidden, because the
        // previous click left them the other way round.
        FormScreen2->hide();
        FormScreen1->show();
        QTest::mouseClick(FormScreen1->findChild<QPushButton*>(c.button), Qt::LeftButton);
        EXPECT_EQ(FormScreen1->Action, c.action) << c.button;
        EXPECT_FALSE(FormScreen1->isVisible()) << c.button;
        EXPECT_TRUE(FormScreen2->isVisible()) << c.button;
    }
    EXPECT_TRUE(prompts.empty());
}

// The program folder of a test, restored afterwards.
class ProgramFolder {
public:
    // Remembers the current program folder and creates the new one before switching to it; the
    // destructor puts the old one back. Copying is barred so the restore happens once.
    explicit ProgramFolder(const QString& folder) : previous_(platform::programFolder()) {
        QDir().mkpath(folder);
        platform::setProgramFolder(folder.toStdString());
    }
    ~ProgramFolder() { platform::setProgramFolder(previous_); }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

private:
    std::string previous_;
};

void writeScript(const QString& path, const QString& marker) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script writes its argument count ("$#") into the marker file, so reading "0" means it
    // was started without arguments. Only the owner may read, write or run it.
    f.write(QString("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(Wizard, WipeWithoutTheWipingProgramShowsTheFailureAndStays) {
    // Nothing is put in this folder, so the wiping program under wipetool is missing. The launch
    // fails with a single information prompt naming the full path.
    const QString folder = world().path("program-without-wipetool");
    ProgramFolder program(folder);
    FormScreen1->Action = RecoverFiles;
    FormScreen1->show();
    QTest::mouseClick(FormScreen1->findChild<QPushButton*>("LbSpeedButtonEraseMedia"),
                      Qt::LeftButton);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text,
              "Could not launch wipe utility: " + folder + "/wipetool/tembrixskarvel");
    EXPECT_EQ(prompts[0].icon, platform::PromptIcon::Information);
    EXPECT_EQ(prompts[0].buttons, platform::PromptButtons::Ok);
    EXPECT_TRUE(FormScreen1->isVisible());
    EXPECT_FALSE(FormScreen2->isVisible());
    EXPECT_EQ(FormScreen1->Action, RecoverFiles);
}

TEST_F(Wizard, WipeStartsTheProgramBesideThisOneWithoutArguments) {
    const QString folder = world().path("program");
    ProgramFolder program(folder);
    const QString besideMarker = world().path("beside.txt");
    const QString currentMarker = world().path("current.txt");
    writeScript(folder + "/wipetool/tembrixskarvel", besideMarker);
    // A wiping program in the current directory must never be the one started.
    const QString previous = QDir::currentPath();
    // With the current directory at the test's root, a lookup by relative path would find the
    // second script and write currentMarker. The directory is restored right after EraseMedia
    // returns.
    QDir::setCurrent(world().path(""));
    writeScript(world().path("wipetool/tembrixskarvel"), currentMarker);

    FormScreen1->show();
    FormScreen1->EraseMedia();
    QDir::setCurrent(previous);

    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(besideMarker) && waited.elapsed() < 60000)
        QTest::qWait(20);
    // The shell creates the marker when it opens it for the redirect, before echo writes, so a
    // short extra wait lets the count arrive.
    QTest::qWait(50);
    QFile marker(besideMarker);
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll().trimmed(), "0");  // no arguments
    EXPECT_FALSE(QFile::exists(currentMarker));
    EXPECT_TRUE(prompts.empty()) << promptTexts().join('\n').toStdString();
    EXPECT_TRUE(FormScreen1->isVisible());
}

// The process that holds a lock (flock) on the file; 0 when none does.
pid_t lockHolder(const QString& file) {
    // Finds the file's inode, so locks can be matched by it. If the file cannot be stat'ed or
    // /proc/locks cannot be read, the result is 0.
    struct stat facts {};
    if (::stat(QFile::encodeName(file).constData(), &facts) != 0)
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QString inode = QStringLiteral(":%1").arg(facts.st_ino);
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // "1: FLOCK  ADVISORY  WRITE 4242 08:01:131 0 EOF"
        const QStringList fields = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        // The sixth field is "major:minor:inode" and the fifth is the pid. In the sample line,
        // inode 131 matches ":131", so 4242 is returned. Only the first matching FLOCK line
        // counts.
        if (fields.size() >= 6 && fields[1] == QLatin1String("FLOCK") && fields[5].endsWith(inode))
            return fields[4].toInt();
    }
    return 0;
}

TEST_F(Wizard, WipeStartsTheBuiltWipingProgram) {
    const QString binary = QStringLiteral(TEMBRIX_BINARY_DIR "/bin/wipetool/tembrixskarvel");
    ASSERT_TRUE(QFileInfo(binary).isExecutable()) << binary.toStdString();
    ProgramFolder program(QStringLiteral(TEMBRIX_BINARY_DIR "/bin"));
    // The started program gets a user of its own: English chosen, so no question waits.
    QTemporaryDir config;
    QTemporaryDir runtime;
    // The child gets its own config home, its own runtime folder and the offscreen platform, so
    // its lock lands in runtime and it needs no display.
    testsupport::ScopedEnvironment configHome("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    testsupport::ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    testsupport::ScopedEnvironment offscreen("QT_QPA_PLATFORM", "offscreen");
    ASSERT_TRUE(platform::IniRegistry(platform::defaultRegistryFile())
                    .writeInteger(QStringLiteral("SOFTWARE\\Orvik\\Tembrix Skarvel"),
                                  QStringLiteral("LanguageBaseId"), 1000));

    FormScreen1->show();
    QTest::mouseClick(FormScreen1->findChild<QPushButton*>("LbSpeedButtonEraseMedia"),
                      Qt::LeftButton);

    // Running: it holds its single-instance lock in the runtime folder.
    const QString lock = runtime.filePath(QStringLiteral("One_Mutex_Dorvane.lock"));
    QElapsedTimer waited;
    waited.start();
    pid_t pid = 0;
    while ((pid = lockHolder(lock)) == 0 && waited.elapsed() < 60000)
        QTest::qWait(50);
    ASSERT_NE(pid, 0) << "the wiping program did not start";
    // The pid's executable must be the built binary, so a lock held by any other process does not
    // pass.
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
              QFileInfo(binary).canonicalFilePath());
    ::kill(pid, SIGTERM);
    // After SIGTERM the test waits for the lock to be let go, so the child has given it up before
    // the test ends.
    waited.restart();
    while (lockHolder(lock) != 0 && waited.elapsed() < 60000)
        QTest::qWait(50);
    EXPECT_EQ(lockHolder(lock), 0);
    EXPECT_TRUE(prompts.empty()) << promptTexts().join('\n').toStdString();
}

TEST_F(Wizard, PictureOfTheActionPage) {
    FormScreen1->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(FormScreen1->grab().save(screenshotPath("screen1.png")));
}

TEST_F(Wizard, PictureOfTheDevicePage) {
    showDevicePage();
    select(kCard);
    EXPECT_TRUE(FormScreen2->grab().save(screenshotPath("screen2.png")));
}

// A maximised page keeps its layout: the picture runs down the whole page, the buttons keep
// their size and the title stays at the top.
class LargePage : public Wizard, public ::testing::WithParamInterface<const char*> {};

TEST_P(LargePage, KeepsItsLayout) {
    // The parameter's name chooses which page is checked.
    QWidget* page = std::string(GetParam()) == "FormScreen1" ? static_cast<QWidget*>(FormScreen1)
                                                             : static_cast<QWidget*>(FormScreen2);
    page->show();
    page->resize(1600, 1000);
    QCoreApplication::processEvents();
    auto* picture = page->findChild<QWidget*>("Image1");
    ASSERT_NE(picture, nullptr);
    const QMargins margins = page->layout()->contentsMargins();
    // At 1600 × 1000 the picture must fill the page's height inside the layout margins while
    // staying 180 pixels wide.
    EXPECT_EQ(picture->height(), page->height() - margins.top() - margins.bottom());
    EXPECT_EQ(picture->width(), 180);
    const QList<QPushButton*> buttons = page->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    // Each button stays at its size hint, grown to its minimum size where that is larger, so the
    // extra room stretches none of them.
    for (QPushButton* b : buttons)
        EXPECT_EQ(b->size(), b->sizeHint().expandedTo(b->minimumSize()))
            << b->objectName().toStdString();
    // Every label whose name starts with LabelSelect must stay within the top 100 pixels.
    for (QLabel* title : page->findChildren<QLabel*>(QRegularExpression("^LabelSelect")))
        EXPECT_LT(title->y(), 100);
    EXPECT_TRUE(
        page->grab().save(screenshotPath((std::string(GetParam()) + "-large.png").c_str())));
}

// One instance per page, named after the parameter strings.
INSTANTIATE_TEST_SUITE_P(Pages, LargePage, ::testing::Values("FormScreen1", "FormScreen2"));

}  // namespace
