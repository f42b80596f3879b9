// The action page: the four actions that lead to the device page, and the wiping program.

#include "platform/base/ProgramPaths.h"
#include "support/QtPrinters.h"
#include "support/WizardFixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

struct ActionCase {
    const char* button;
    int action;
};

const ActionCase kActions[] = {
    {"LbSpeedButtonRecPhotos", RecoverPhotos},
    {"LbSpeedButtonRecVideos", RecoverVideos},
    {"LbSpeedButtonRecFiles", RecoverFiles},
    {"LbSpeedButtonBackupMedia", BackupDevice},
};

TEST_F(Wizard, EachActionIsKeptAndLeadsToTheDevicePage) {
    for (const ActionCase& c : kActions) {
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
    f.write(QString("#!/bin/sh\necho \"$#\" > '%1'\n").arg(marker).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(Wizard, WipeWithoutTheWipingProgramShowsTheFailureAndStays) {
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
    QDir::setCurrent(world().path(""));
    writeScript(world().path("wipetool/tembrixskarvel"), currentMarker);

    FormScreen1->show();
    FormScreen1->EraseMedia();
    QDir::setCurrent(previous);

    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(besideMarker) && waited.elapsed() < 10000)
        QTest::qWait(20);
    QTest::qWait(50);
    QFile marker(besideMarker);
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll().trimmed(), "0");  // no arguments
    EXPECT_FALSE(QFile::exists(currentMarker));
    EXPECT_TRUE(prompts.empty()) << promptTexts().join('\n').toStdString();
    EXPECT_TRUE(FormScreen1->isVisible());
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
    QWidget* page = std::string(GetParam()) == "FormScreen1" ? static_cast<QWidget*>(FormScreen1)
                                                             : static_cast<QWidget*>(FormScreen2);
    page->show();
    page->resize(1600, 1000);
    QCoreApplication::processEvents();
    auto* picture = page->findChild<QWidget*>("Image1");
    ASSERT_NE(picture, nullptr);
    const QMargins margins = page->layout()->contentsMargins();
    EXPECT_EQ(picture->height(), page->height() - margins.top() - margins.bottom());
    EXPECT_EQ(picture->width(), 180);
    const QList<QPushButton*> buttons = page->findChildren<QPushButton*>();
    ASSERT_FALSE(buttons.isEmpty());
    for (QPushButton* b : buttons)
        EXPECT_EQ(b->size(), b->sizeHint().expandedTo(b->minimumSize()))
            << b->objectName().toStdString();
    for (QLabel* title : page->findChildren<QLabel*>(QRegularExpression("^LabelSelect")))
        EXPECT_LT(title->y(), 100);
    EXPECT_TRUE(
        page->grab().save(screenshotPath((std::string(GetParam()) + "-large.png").c_str())));
}

INSTANTIATE_TEST_SUITE_P(Pages, LargePage, ::testing::Values("FormScreen1", "FormScreen2"));

}  // namespace
